#include "danfe/AskedDocument.h"

#include "danfe/TNotasFiscais.h"
#include "fiscal/FisUtil.h"
#include "fiscal/LayoutPlaces.h"
#include "fiscal/NFeAtPlaces.h"
#include "fiscal/NFeKeys.h"
#include "fiscal/TEventoNFe.h"
#include "fiscal/TinutNFe.h"
#include "fiscal/XmlIndex.h"
#include "platform/Exception.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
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

// The NF-e an event or a registration names, at its place (infEvento/chNFe), digits only.
std::string chaveDoCampo(const fiscal::XmlIndex &ix, fiscal::XmlIndex::Id e)
{
    return fiscal::FisUtil::OnlyNumber(fiscal::textAt(ix, fiscal::placeOf(ix, e, {"infEvento", "chNFe"})));
}

// Where a number belongs: the state, the issuer's CNPJ, the model and the series.
struct Serie {
    std::int32_t cUF = 0;
    std::string CNPJ;
    std::int32_t modelo = 0;
    std::int32_t serie = 0;
    bool operator==(const Serie &) const = default;
};

// The series and number an access key holds; false for a text that is no access key.
bool numeracaoDe(const std::string &chave, Serie &serie, std::int32_t &nNF)
{
    const std::optional<fiscal::NFeNumbering> n = fiscal::numberingOfKey(chave);
    if (!n)
        return false;
    serie = {n->cUF, n->cnpj, n->model, n->series};
    nNF = n->number;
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

// The range an infInut states at its places; nothing without one.
Faixa faixaEm(const fiscal::XmlIndex &ix, fiscal::XmlIndex::Id infInut)
{
    const auto inteiro = [&](std::string_view nome) {
        return fiscal::integerAt(ix, ix.child(infInut, nome));
    };
    return {{inteiro("cUF"), fiscal::FisUtil::OnlyNumber(fiscal::textAt(ix, ix.child(infInut, "CNPJ"))),
             inteiro("mod"), inteiro("serie")},
            inteiro("nNFIni"),
            inteiro("nNFFin")};
}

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
        throw platform::Exception("O XML recebido não é o da NFC-e pedida: pedida a chave " + Chave + ", " +
                                  recebido + "; o DANFE não foi impresso.");
    }
    // What the document states at its places, and what the receipt prints of it (the tree's
    // lenient reading), must both be the NFC-e of the key: the key, the numbering and the
    // protocol.
    const NotaFiscal &nota = Notas[0];
    const fiscal::XmlIndex indice(nota.NFeR().Leitor().Arquivo);
    const fiscal::NFeAtPlaces lugares = fiscal::readAtPlaces(indice);
    const fiscal::TNFe &arvore = nota.NFe();
    struct Leitura {
        fiscal::NFeKeys chaves;
        fiscal::NFeNumbering numeracao;
        std::int32_t situacao;
    };
    const Leitura leituras[] = {
        {lugares.keys(), lugares.numbering, lugares.protocolStatus},
        {fiscal::keysOf(arvore), fiscal::numberingOf(arvore), arvore.procNFe.cStat},
    };
    for (const Leitura &l : leituras) {
        if (l.chaves.isOf(Chave))
            continue;
        recebido = "recebida a chave " + l.chaves.key;
        if (l.chaves.hasProtocol && l.chaves.protocolKey != l.chaves.key)
            recebido += " com o protocolo " + daChave(l.chaves.protocolKey);
        throw platform::Exception("O XML recebido não é o da NFC-e pedida: pedida a chave " + Chave + ", " +
                                  recebido + "; o DANFE não foi impresso.");
    }
    const std::optional<fiscal::NFeNumbering> daChavePedida = fiscal::numberingOfKey(Chave);
    if (!daChavePedida)
        throw platform::Exception("Chave de acesso inválida: \"" + Chave + "\". A chave tem 44 dígitos.");
    for (const Leitura &l : leituras) {
        if (const std::vector<std::string> diferencas = fiscal::disagreements(l.numeracao, *daChavePedida);
            !diferencas.empty())
            throw platform::Exception("O XML recebido para a chave " + Chave + " é de outra NFC-e: " +
                                      lista(diferencas) + "; o DANFE não foi impresso.");
    }
    // A cancelled NFC-e prints as cancelled; a protocol that neither authorises nor cancels (a
    // rejection, a denial, one without a status) leaves nothing to print.
    for (const Leitura &l : leituras) {
        if (!l.chaves.hasProtocol || fiscal::authorisingStatus(l.situacao) ||
            fiscal::cancellingStatus(l.situacao))
            continue;
        throw platform::Exception(
            "O XML recebido para a chave " + Chave + " traz um protocolo " +
            (l.situacao == 0 ? std::string("sem situação") : "de situação " + std::to_string(l.situacao)) +
            ", que não autoriza o uso da NFC-e; o DANFE não foi impresso.");
    }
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
        const auto eventos = elementos(ix, "evento");
        const auto registros = elementos(ix, "retEvento");
        const bool temEvento = !eventos.empty();
        const bool temRegistro = !registros.empty();
        // The keys at their places, and those the report prints (the reader's lenient reading).
        const std::pair<std::string, std::string> leituras[] = {
            {temEvento ? chaveDoCampo(ix, eventos[0]) : std::string(),
             temRegistro ? chaveDoCampo(ix, registros[0]) : std::string()},
            {fiscal::FisUtil::OnlyNumber(item.InfEvento.chNFe),
             fiscal::FisUtil::OnlyNumber(item.RetInfEvento.chNFe)},
        };
        for (const auto &[chaveEvento, chaveRegistro] : leituras) {
            if ((temEvento || temRegistro) && (!temEvento || chaveEvento == Chave) &&
                (!temRegistro || chaveRegistro == Chave))
                continue;
            if (temEvento) {
                recebido = "recebido o evento " + daChave(chaveEvento);
                if (temRegistro && chaveRegistro != chaveEvento)
                    recebido += " com o registro " + daChave(chaveRegistro);
            } else {
                recebido = "recebido o registro de evento " + daChave(chaveRegistro);
            }
            break;
        }
        if (recebido.empty())
            return;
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
    const fiscal::XmlIndex ix(Texto);
    if (!umaInutilizacao(ix))
        outraInutilizacao(pedido, "recebida mais de uma inutilização");
    // The request's range and the return's, at their places and as the report prints them (the
    // reader's lenient reading); a bare return states the range it voided.
    struct Leitura {
        Faixa faixa;
        bool temRetorno;
        Faixa retorno;
    };
    const fiscal::XmlIndex::Id raiz = fiscal::placeOf(ix, fiscal::XmlIndex::Root, {"procInutNFe"});
    const auto grupo = [&](std::string_view documento) {
        return fiscal::placeOf(ix, raiz == fiscal::XmlIndex::None ? fiscal::XmlIndex::Root : raiz,
                               {documento, "infInut"});
    };
    const fiscal::XmlIndex::Id pedidoEm = grupo("inutNFe");
    const fiscal::XmlIndex::Id retornoEm = grupo("retInutNFe");
    const fiscal::TinutNFe &i = Inutilizacao;
    const fiscal::TRetInutNFe &r = Inutilizacao.RetInutNFe;
    const Leitura leituras[] = {
        {faixaEm(ix, pedidoEm != fiscal::XmlIndex::None ? pedidoEm : retornoEm),
         retornoEm != fiscal::XmlIndex::None, faixaEm(ix, retornoEm)},
        {{{i.cUF, fiscal::FisUtil::OnlyNumber(i.CNPJ), i.modelo, i.serie}, i.nNFIni, i.nNFFin},
         r.cStat != 0 || !r.nProt.empty(),
         {{r.cUF, fiscal::FisUtil::OnlyNumber(r.CNPJ), r.Modelo, r.Serie}, r.nNFIni, r.nNFFin}},
    };
    for (const Leitura &l : leituras) {
        if (temNumeracao && l.faixa.contem(serie, nNF) && (!l.temRetorno || l.retorno == l.faixa))
            continue;
        std::string recebido = "recebida a inutilização " + l.faixa.descricao();
        if (l.temRetorno && l.retorno != l.faixa)
            recebido += " com o retorno " + l.retorno.descricao();
        outraInutilizacao(pedido, recebido);
    }
}

} // namespace danfe
