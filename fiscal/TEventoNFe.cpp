#include "fiscal/TEventoNFe.h"

#include "fiscal/TRetEventoNFe.h"
#include "fiscal/nfLeitor.h"

#include <exception>
#include <utility>

namespace fiscal
{

bool TEventoNFe::LerXML(const std::string &CaminhoArquivo)
{
    TLeitor arquivo;
    try {
        arquivo.CarregarArquivo(CaminhoArquivo);
    } catch (const std::exception &) {
        return false;
    }
    return LerXMLFromString(arquivo.Arquivo);
}

bool TEventoNFe::LerXMLFromString(const std::string &AXML)
{
    TRetEventoNFe leitura;
    leitura.Leitor.Arquivo = AXML;
    bool result = false;
    try {
        result = leitura.lerGrupos();
    } catch (const std::exception &) {
        return false;
    }

    auto &item = Evento.New();

    // The reader never fills the members it does not read, so the whole event may move over;
    // the organ code and the conditions of use pass through their accessors as they would
    // when copied one by one.
    item.InfEvento = std::move(leitura.InfEvento);
    item.InfEvento.setcOrgao(item.InfEvento.getcOrgao());
    item.InfEvento.detEvento.setxCondUso(item.InfEvento.detEvento.xCondUso());
    item.signature = std::move(leitura.signature);

    if (leitura.retEvento.Count() > 0) {
        const auto &primeiro = leitura.retEvento.Items(0).RetInfEvento;
        auto &ret = item.RetInfEvento;
        ret.Id = primeiro.Id;
        ret.tpAmb = primeiro.tpAmb;
        ret.verAplic = primeiro.verAplic;
        ret.cOrgao = primeiro.cOrgao;
        ret.cStat = primeiro.cStat;
        ret.xMotivo = primeiro.xMotivo;
        ret.chNFe = primeiro.chNFe;
        ret.tpEvento = primeiro.tpEvento;
        ret.xEvento = primeiro.xEvento;
        ret.nSeqEvento = primeiro.nSeqEvento;
        ret.cOrgaoAutor = primeiro.cOrgaoAutor;
        ret.CNPJDest = primeiro.CNPJDest;
        ret.emailDest = primeiro.emailDest;
        ret.dhRegEvento = primeiro.dhRegEvento;
        ret.nProt = primeiro.nProt;
        ret.XML = primeiro.XML;
    }
    return result;
}

} // namespace fiscal
