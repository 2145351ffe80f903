#include "fiscal/TRetEventoNFe.h"

#include "fiscal/LeitorIndexado.h"

#include <exception>

namespace fiscal
{

namespace
{

// A code missing from its table takes the table's fallback value: the event is still shown.
template <auto StrTo> auto codigo(const LeitorIndexado &leitor, const char *tag)
{
    bool ok = false;
    return StrTo(ok, leitor.texto(tag));
}

} // namespace

bool TRetEventoNFe::LerXml()
{
    try {
        return lerGrupos();
    } catch (const std::exception &) {
        return false;
    }
}

bool TRetEventoNFe::lerGrupos()
{
    // One index of the whole text answers every group and field below.
    LeitorIndexado L(Leitor.Arquivo);
    bool result = false;
    if (L.extrai(1, "evento")) {
        lerEvento(L);
        result = true;
    }
    if (!L.extrai(1, "retEnvEvento") && !L.extrai(1, "retEvento"))
        return result;
    lerRetorno(L);
    return true;
}

void TRetEventoNFe::lerEvento(LeitorIndexado &L)
{
    if (L.extrai(2, "infEvento")) {
        InfEvento.id = L.atributo("Id");
        InfEvento.setcOrgao(L.inteiro("cOrgao"));
        InfEvento.tpAmb = codigo<StrToTpAmb>(L, "tpAmb");
        InfEvento.CNPJ = L.texto("CNPJ");
        InfEvento.chNFe = L.texto("chNFe");
        InfEvento.dhEvento = L.data(tcDatHor, "dhEvento");
        InfEvento.tpEvento = codigo<StrToTpEvento>(L, "tpEvento");
        InfEvento.nSeqEvento = L.inteiro("nSeqEvento");
        // Read as a number, so "1.00" is kept as "1".
        InfEvento.versaoEvento = L.campo(tcDe2, "verEvento").asString();

        if (L.extrai(3, "detEvento")) {
            auto &det = InfEvento.detEvento;
            det.xCorrecao = L.texto("xCorrecao");
            det.setxCondUso(L.texto("xCondUso"));
            det.nProt = L.texto("nProt");
            det.xJust = L.texto("xJust");
            det.cOrgaoAutor = L.inteiro("cOrgaoAutor");
            det.tpAutor = codigo<StrToTipoAutor>(L, "tpAutor");
            det.verAplic = L.texto("verAplic");
            det.dhEmi = L.data(tcDatHor, "dhEmi");
            det.tpNF = codigo<StrToTpNF>(L, "tpNF");
            det.IE = L.texto("IE");

            if (L.extrai(4, "dest")) {
                det.dest.UF = L.texto("UF");
                det.dest.CNPJCPF = L.cnpjCpf();
                det.dest.idEstrangeiro = L.texto("idEstrangeiro");
                det.dest.IE = L.texto("IE");
                det.vNF = L.valor("vNF");
                det.vICMS = L.valor("vICMS");
                det.vST = L.valor("vST");
            }
        }
    }

    // Cut again at level 2: the evento group still stands at level 1 whatever was found above.
    if (L.extrai(2, "Signature")) {
        signature.URI = L.atributo("Reference URI");
        signature.DigestValue = L.texto("DigestValue");
        signature.SignatureValue = L.texto("SignatureValue");
        signature.X509Certificate = L.texto("X509Certificate");
    }
}

void TRetEventoNFe::lerRetorno(LeitorIndexado &L)
{
    // Each is the first tag of its name in the group: for a single retEvento, its infEvento's.
    versao = L.atributo("versao");
    idLote = L.inteiro("idLote");
    tpAmb = codigo<StrToTpAmb>(L, "tpAmb");
    verAplic = L.texto("verAplic");
    cOrgao = L.inteiro("cOrgao");
    cStat = L.inteiro("cStat");
    xMotivo = L.texto("xMotivo");

    // A batch may hold thousands of events: each is found after the one before.
    for (bool achou = L.extrai(2, "infEvento"); achou; achou = L.proximo(2, "infEvento")) {
        auto &ret = retEvento.New().RetInfEvento;
        ret.XML = L.textoDoGrupo();
        ret.Id = L.atributo("Id");
        ret.tpAmb = codigo<StrToTpAmb>(L, "tpAmb");
        ret.verAplic = L.texto("verAplic");
        ret.cOrgao = L.inteiro("cOrgao");
        ret.cStat = L.inteiro("cStat");
        ret.xMotivo = L.texto("xMotivo");
        ret.chNFe = L.texto("chNFe");
        ret.tpEvento = codigo<StrToTpEvento>(L, "tpEvento");
        ret.xEvento = L.texto("xEvento");
        ret.nSeqEvento = L.inteiro("nSeqEvento");
        ret.CNPJDest = L.texto("CNPJDest");
        if (ret.CNPJDest.empty())
            ret.CNPJDest = L.texto("CPFDest");
        ret.emailDest = L.texto("emailDest");
        ret.cOrgaoAutor = L.inteiro("cOrgaoAutor");
        ret.dhRegEvento = L.data(tcDatHor, "dhRegEvento");
        ret.nProt = L.texto("nProt");

        for (bool pend = L.extrai(3, "chNFePend"); pend; pend = L.proximo(3, "chNFePend"))
            ret.chNFePend.New().ChavePend = L.texto("chNFePend");
    }
}

} // namespace fiscal
