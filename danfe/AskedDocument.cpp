#include "danfe/AskedDocument.h"

#include "danfe/TNotasFiscais.h"
#include "fiscal/FisUtil.h"
#include "fiscal/NFeKeys.h"
#include "fiscal/TEventoNFe.h"
#include "fiscal/TinutNFe.h"
#include "fiscal/XmlIndex.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace danfe
{

namespace
{

std::string daChave(const std::string &chave)
{
    return chave.empty() ? "sem chave" : "da chave " + chave;
}

// "A", "A e B", "A, B e C".
std::string lista(const std::vector<std::string> &chaves)
{
    std::string texto;
    for (std::size_t i = 0; i < chaves.size(); ++i)
        texto += (i == 0 ? "" : i + 1 == chaves.size() ? " e " : ", ") + chaves[i];
    return texto;
}

std::string_view semPrefixo(std::string_view nome)
{
    const std::size_t doisPontos = nome.find(':');
    return doisPontos == std::string_view::npos ? nome : nome.substr(doisPontos + 1);
}

// The elements of a name, namespace prefix or not, in document order: a second document after
// the first (or a batch of several) shows here whatever the readers keep of it.
std::vector<fiscal::XmlIndex::Id> elementos(const fiscal::XmlIndex &ix, std::string_view nome)
{
    std::vector<fiscal::XmlIndex::Id> achados;
    for (fiscal::XmlIndex::Id e = 1; e < ix.count(); ++e)
        if (semPrefixo(ix.name(e)) == nome)
            achados.push_back(e);
    return achados;
}

std::string chaveDoCampo(const fiscal::XmlIndex &ix, fiscal::XmlIndex::Id e)
{
    return fiscal::FisUtil::OnlyNumber(ix.field(e, "chNFe").content);
}

// Where a number belongs: the state, the issuer's CNPJ, the model and the series.
struct Serie {
    std::int32_t cUF = 0;
    std::string CNPJ;
    std::int32_t modelo = 0;
    std::int32_t serie = 0;
    bool operator==(const Serie &) const = default;
};

std::int32_t numero(std::string_view digitos)
{
    std::int32_t valor = 0;
    for (const char c : digitos)
        valor = valor * 10 + (c - '0');
    return valor;
}

// The series and number an access key holds; false for a text that is no access key.
bool numeracaoDe(const std::string &chave, Serie &serie, std::int32_t &nNF)
{
    if (chave.size() != 44 || !std::all_of(chave.begin(), chave.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::string_view k(chave);
    serie = {numero(k.substr(0, 2)), chave.substr(6, 14), numero(k.substr(20, 2)), numero(k.substr(22, 3))};
    nNF = numero(k.substr(25, 9));
    return true;
}

// A voided range as the request or the return states it.
struct Faixa {
    Serie serie;
    std::int32_t nNFIni = 0;
    std::int32_t nNFFin = 0;
    bool operator==(const Faixa &) const = default;

    bool contem(const Serie &s, std::int32_t nNF) const { return serie == s && nNFIni <= nNF && nNF <= nNFFin; }
    std::string descricao() const
    {
        return "dos números " + std::to_string(nNFIni) + " a " + std::to_string(nNFFin) + " da série " +
               std::to_string(serie.serie) + ", modelo " + std::to_string(serie.modelo) + ", do CNPJ " + serie.CNPJ +
               " na UF " + std::to_string(serie.cUF);
    }
};

} // namespace

void requireAskedNFe(const TNotasFiscais &Notas, const std::string &Chave)
{
    if (Notas.Count() == 0)
        throw platform::Exception("O XML recebido para a chave " + Chave +
                                  " não contém uma NF-e: o DANFE não foi impresso.");
    std::string recebido;
    if (Notas.Count() > 1) {
        std::vector<std::string> chaves;
        for (int i = 0; i < Notas.Count(); ++i)
            chaves.push_back(fiscal::keysOf(Notas[i].NFe()).key);
        recebido = "recebidas " + std::to_string(Notas.Count()) + " NF-e, das chaves " + lista(chaves);
    } else {
        const fiscal::NFeKeys chaves = fiscal::keysOf(Notas[0].NFe());
        if (chaves.isOf(Chave))
            return;
        recebido = "recebida a chave " + chaves.key;
        if (chaves.hasProtocol && chaves.protocolKey != chaves.key)
            recebido += " com o protocolo " + daChave(chaves.protocolKey);
    }
    throw platform::Exception("O XML recebido não é o da NFC-e pedida: pedida a chave " + Chave + ", " + recebido +
                              "; o DANFE não foi impresso.");
}

namespace
{

// More than one event or registration in the text: what the cashier reads of them; empty when
// there is one at most.
std::string eventosRecebidos(const fiscal::XmlIndex &ix)
{
    const auto eventos = elementos(ix, "evento");
    const auto registros = elementos(ix, "retEvento");
    if (eventos.size() <= 1 && registros.size() <= 1)
        return {};
    std::vector<std::string> chaves;
    for (const auto e : eventos.size() >= registros.size() ? eventos : registros)
        chaves.push_back(chaveDoCampo(ix, e));
    return "recebidos " + std::to_string(chaves.size()) + " eventos, das chaves " + lista(chaves);
}

// A processed voiding holds its request and its return, each with its own infInut; anything
// more is a second voiding.
bool umaInutilizacao(const fiscal::XmlIndex &ix)
{
    const std::size_t pedidos = elementos(ix, "inutNFe").size();
    const std::size_t retornos = elementos(ix, "retInutNFe").size();
    const std::size_t grupos = elementos(ix, "infInut").size();
    return pedidos <= 1 && retornos <= 1 && (grupos <= 1 || (grupos == 2 && pedidos == 1 && retornos == 1));
}

[[noreturn]] void outroEvento(const std::string &Chave, const std::string &recebido)
{
    throw platform::Exception("O XML recebido não é o do evento da NFC-e pedida: pedida a chave " + Chave + ", " +
                              recebido + "; o relatório não foi impresso.");
}

std::string pedidoDaInutilizacao(const std::string &Chave, bool &temNumeracao, Serie &serie, std::int32_t &nNF)
{
    temNumeracao = numeracaoDe(Chave, serie, nNF);
    return "pedida a chave " + Chave +
           (temNumeracao ? " (número " + std::to_string(nNF) + " da série " + std::to_string(serie.serie) + ")"
                         : std::string());
}

[[noreturn]] void outraInutilizacao(const std::string &pedido, const std::string &recebido)
{
    throw platform::Exception("O XML recebido não é o da inutilização pedida: " + pedido + ", " + recebido +
                              "; o relatório não foi impresso.");
}

} // namespace

void requireSingleDocument(std::string_view Texto, const std::string &Tipo, const std::string &Chave)
{
    const fiscal::XmlIndex ix(Texto);
    if (Tipo == "EVENTO") {
        if (const std::string recebido = eventosRecebidos(ix); !recebido.empty())
            outroEvento(Chave, recebido);
    } else if (Tipo == "INUTILIZACAO" && !umaInutilizacao(ix)) {
        bool temNumeracao = false;
        Serie serie;
        std::int32_t nNF = 0;
        outraInutilizacao(pedidoDaInutilizacao(Chave, temNumeracao, serie, nNF), "recebida mais de uma inutilização");
    }
}

void requireAskedEvent(std::string_view Texto, const fiscal::TEventoNFe &Evento, const std::string &Chave)
{
    const fiscal::XmlIndex ix(Texto);
    std::string recebido = eventosRecebidos(ix);
    if (recebido.empty() && Evento.Evento.Count() == 1) {
        const auto &item = Evento.Evento[0];
        const std::string chaveEvento = fiscal::FisUtil::OnlyNumber(item.InfEvento.chNFe);
        const std::string chaveRegistro = fiscal::FisUtil::OnlyNumber(item.RetInfEvento.chNFe);
        const bool temEvento = !elementos(ix, "evento").empty();
        const bool temRegistro =
            item.RetInfEvento.cStat != 0 || !chaveRegistro.empty() || !item.RetInfEvento.nProt.empty();
        if ((temEvento || temRegistro) && (!temEvento || chaveEvento == Chave) &&
            (!temRegistro || chaveRegistro == Chave))
            return;
        if (temEvento) {
            recebido = "recebido o evento " + daChave(chaveEvento);
            if (temRegistro && chaveRegistro != chaveEvento)
                recebido += " com o registro " + daChave(chaveRegistro);
        } else {
            recebido = "recebido o registro de evento " + daChave(chaveRegistro);
        }
    } else if (recebido.empty()) {
        recebido = "recebidos " + std::to_string(Evento.Evento.Count()) + " eventos";
    }
    outroEvento(Chave, recebido);
}

void requireAskedVoiding(std::string_view Texto, const fiscal::TinutNFe &Inutilizacao, const std::string &Chave)
{
    bool temNumeracao = false;
    Serie serie;
    std::int32_t nNF = 0;
    const std::string pedido = pedidoDaInutilizacao(Chave, temNumeracao, serie, nNF);
    if (!umaInutilizacao(fiscal::XmlIndex(Texto)))
        outraInutilizacao(pedido, "recebida mais de uma inutilização");
    const fiscal::TinutNFe &i = Inutilizacao;
    const Faixa faixa{{i.cUF, fiscal::FisUtil::OnlyNumber(i.CNPJ), i.modelo, i.serie}, i.nNFIni, i.nNFFin};
    const fiscal::TRetInutNFe &r = Inutilizacao.RetInutNFe;
    const Faixa retorno{{r.cUF, fiscal::FisUtil::OnlyNumber(r.CNPJ), r.Modelo, r.Serie}, r.nNFIni, r.nNFFin};
    const bool temRetorno = r.cStat != 0 || !r.nProt.empty();
    if (temNumeracao && faixa.contem(serie, nNF) && (!temRetorno || retorno == faixa))
        return;
    std::string recebido = "recebida a inutilização " + faixa.descricao();
    if (temRetorno && retorno != faixa)
        recebido += " com o retorno " + retorno.descricao();
    outraInutilizacao(pedido, recebido);
}

} // namespace danfe
