#include "fiscal/TRetEventoNFe.h"

#include "fiscal/IndexedReader.h"

#include <exception>

namespace fiscal
{

namespace
{

// A code missing from its table takes the table's fallback value: the event is still shown.
template <auto StrTo> auto codigo(const IndexedReader &leitor, const char *tag)
{
    bool ok = false;
    return StrTo(ok, leitor.text(tag));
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
    // One index of the whole text answers every group and field below. A file cut short, or
    // whose markup XML does not allow, would read as a status of 0, or the batch's status as its
    // first event's.
    IndexedReader L(Leitor.Arquivo);
    L.index().wholeness().require();
    bool result = false;
    if (L.cut(1, "evento")) {
        lerEvento(L);
        result = true;
    }
    if (!L.cut(1, "retEnvEvento") && !L.cut(1, "retEvento"))
        return result;
    lerRetorno(L);
    return true;
}

void TRetEventoNFe::lerEvento(IndexedReader &L)
{
    if (L.cut(2, "infEvento")) {
        InfEvento.id = L.attribute("Id");
        InfEvento.setcOrgao(L.integer("cOrgao"));
        InfEvento.tpAmb = codigo<StrToTpAmb>(L, "tpAmb");
        InfEvento.CNPJ = L.text("CNPJ");
        InfEvento.chNFe = L.text("chNFe");
        InfEvento.dhEvento = L.date(tcDatHor, "dhEvento");
        InfEvento.tpEvento = codigo<StrToTpEvento>(L, "tpEvento");
        InfEvento.nSeqEvento = L.integer("nSeqEvento");
        // Read as a number, so "1.00" is kept as "1".
        InfEvento.versaoEvento = L.field(tcDe2, "verEvento").asString();

        if (L.cut(3, "detEvento")) {
            auto &det = InfEvento.detEvento;
            det.xCorrecao = L.text("xCorrecao");
            det.setxCondUso(L.text("xCondUso"));
            det.nProt = L.text("nProt");
            det.xJust = L.text("xJust");
            det.cOrgaoAutor = L.integer("cOrgaoAutor");
            det.tpAutor = codigo<StrToTipoAutor>(L, "tpAutor");
            det.verAplic = L.text("verAplic");
            det.dhEmi = L.date(tcDatHor, "dhEmi");
            det.tpNF = codigo<StrToTpNF>(L, "tpNF");
            det.IE = L.text("IE");

            if (L.cut(4, "dest")) {
                det.dest.UF = L.text("UF");
                det.dest.CNPJCPF = L.cnpjCpf();
                det.dest.idEstrangeiro = L.text("idEstrangeiro");
                det.dest.IE = L.text("IE");
                det.vNF = L.amount("vNF");
                det.vICMS = L.amount("vICMS");
                det.vST = L.amount("vST");
            }
        }
    }

    // Cut again at level 2: the evento group still stands at level 1 whatever was found above.
    if (L.cut(2, "Signature")) {
        signature.URI = L.attribute("Reference URI");
        signature.DigestValue = L.text("DigestValue");
        signature.SignatureValue = L.text("SignatureValue");
        signature.X509Certificate = L.text("X509Certificate");
    }
}

void TRetEventoNFe::lerRetorno(IndexedReader &L)
{
    // Each is the first tag of its name in the group: for a single retEvento, its infEvento's.
    versao = L.attribute("versao");
    idLote = L.integer("idLote");
    tpAmb = codigo<StrToTpAmb>(L, "tpAmb");
    verAplic = L.text("verAplic");
    cOrgao = L.integer("cOrgao");
    cStat = L.integer("cStat");
    xMotivo = L.text("xMotivo");

    // A batch may hold thousands of events: each is found after the one before.
    for (bool achou = L.cut(2, "infEvento"); achou; achou = L.next(2, "infEvento")) {
        auto &ret = retEvento.New().RetInfEvento;
        ret.XML = L.groupText();
        ret.Id = L.attribute("Id");
        ret.tpAmb = codigo<StrToTpAmb>(L, "tpAmb");
        ret.verAplic = L.text("verAplic");
        ret.cOrgao = L.integer("cOrgao");
        ret.cStat = L.integer("cStat");
        ret.xMotivo = L.text("xMotivo");
        ret.chNFe = L.text("chNFe");
        ret.tpEvento = codigo<StrToTpEvento>(L, "tpEvento");
        ret.xEvento = L.text("xEvento");
        ret.nSeqEvento = L.integer("nSeqEvento");
        ret.CNPJDest = L.text("CNPJDest");
        if (ret.CNPJDest.empty())
            ret.CNPJDest = L.text("CPFDest");
        ret.emailDest = L.text("emailDest");
        ret.cOrgaoAutor = L.integer("cOrgaoAutor");
        ret.dhRegEvento = L.date(tcDatHor, "dhRegEvento");
        ret.nProt = L.text("nProt");

        for (bool pend = L.cut(3, "chNFePend"); pend; pend = L.next(3, "chNFePend"))
            ret.chNFePend.New().ChavePend = L.text("chNFePend");
    }
}

} // namespace fiscal
