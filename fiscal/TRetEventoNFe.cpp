#include "fiscal/TRetEventoNFe.h"

#include <exception>

namespace fiscal
{

namespace
{

// A code missing from its table takes the table's fallback value: the event is still shown.
template <auto StrTo> auto codigo(TLeitor &leitor, const char *tag)
{
    bool ok = false;
    return StrTo(ok, leitor.rCampo(tcStr, tag).asString());
}

std::string texto(TLeitor &leitor, const char *tag)
{
    return leitor.rCampo(tcStr, tag).asString();
}

std::int32_t inteiro(TLeitor &leitor, const char *tag)
{
    return leitor.rCampo(tcInt, tag).asInteger();
}

platform::TDateTime dataHora(TLeitor &leitor, const char *tag)
{
    return leitor.rCampo(tcDatHor, tag).asDateTime();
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
    bool result = false;
    if (!Leitor.rExtrai(1, "evento").empty()) {
        lerEvento();
        result = true;
    }
    if (Leitor.rExtrai(1, "retEnvEvento").empty() && Leitor.rExtrai(1, "retEvento").empty())
        return result;
    lerRetorno();
    return true;
}

void TRetEventoNFe::lerEvento()
{
    if (!Leitor.rExtrai(2, "infEvento").empty()) {
        InfEvento.id = Leitor.rAtributo("Id").asString();
        InfEvento.setcOrgao(inteiro(Leitor, "cOrgao"));
        InfEvento.tpAmb = codigo<StrToTpAmb>(Leitor, "tpAmb");
        InfEvento.CNPJ = texto(Leitor, "CNPJ");
        InfEvento.chNFe = texto(Leitor, "chNFe");
        InfEvento.dhEvento = dataHora(Leitor, "dhEvento");
        InfEvento.tpEvento = codigo<StrToTpEvento>(Leitor, "tpEvento");
        InfEvento.nSeqEvento = inteiro(Leitor, "nSeqEvento");
        // Read as a number, so "1.00" is kept as "1".
        InfEvento.versaoEvento = Leitor.rCampo(tcDe2, "verEvento").asString();

        if (!Leitor.rExtrai(3, "detEvento").empty()) {
            auto &det = InfEvento.detEvento;
            det.xCorrecao = texto(Leitor, "xCorrecao");
            det.setxCondUso(texto(Leitor, "xCondUso"));
            det.nProt = texto(Leitor, "nProt");
            det.xJust = texto(Leitor, "xJust");
            det.cOrgaoAutor = inteiro(Leitor, "cOrgaoAutor");
            det.tpAutor = codigo<StrToTipoAutor>(Leitor, "tpAutor");
            det.verAplic = texto(Leitor, "verAplic");
            det.dhEmi = dataHora(Leitor, "dhEmi");
            det.tpNF = codigo<StrToTpNF>(Leitor, "tpNF");
            det.IE = texto(Leitor, "IE");

            if (!Leitor.rExtrai(4, "dest").empty()) {
                det.dest.UF = texto(Leitor, "UF");
                det.dest.CNPJCPF = Leitor.rCampoCNPJCPF();
                det.dest.idEstrangeiro = texto(Leitor, "idEstrangeiro");
                det.dest.IE = texto(Leitor, "IE");
                det.vNF = Leitor.rCampo(tcDe2, "vNF").asCurrency();
                det.vICMS = Leitor.rCampo(tcDe2, "vICMS").asCurrency();
                det.vST = Leitor.rCampo(tcDe2, "vST").asCurrency();
            }
        }
    }

    // Cut again at level 2: the evento group still stands at level 1 whatever was found above.
    if (!Leitor.rExtrai(2, "Signature").empty()) {
        signature.URI = Leitor.rAtributo("Reference URI=").asString();
        signature.DigestValue = texto(Leitor, "DigestValue");
        signature.SignatureValue = texto(Leitor, "SignatureValue");
        signature.X509Certificate = texto(Leitor, "X509Certificate");
    }
}

void TRetEventoNFe::lerRetorno()
{
    // Each is the first tag of its name in the group: for a single retEvento, its infEvento's.
    versao = Leitor.rAtributo("versao").asString();
    idLote = inteiro(Leitor, "idLote");
    tpAmb = codigo<StrToTpAmb>(Leitor, "tpAmb");
    verAplic = texto(Leitor, "verAplic");
    cOrgao = inteiro(Leitor, "cOrgao");
    cStat = inteiro(Leitor, "cStat");
    xMotivo = texto(Leitor, "xMotivo");

    for (int i = 1; !Leitor.rExtrai(2, "infEvento", "", i).empty(); ++i) {
        auto &ret = retEvento.New().RetInfEvento;
        ret.XML = Leitor.Grupo;
        ret.Id = Leitor.rAtributo("Id").asString();
        ret.tpAmb = codigo<StrToTpAmb>(Leitor, "tpAmb");
        ret.verAplic = texto(Leitor, "verAplic");
        ret.cOrgao = inteiro(Leitor, "cOrgao");
        ret.cStat = inteiro(Leitor, "cStat");
        ret.xMotivo = texto(Leitor, "xMotivo");
        ret.chNFe = texto(Leitor, "chNFe");
        ret.tpEvento = codigo<StrToTpEvento>(Leitor, "tpEvento");
        ret.xEvento = texto(Leitor, "xEvento");
        ret.nSeqEvento = inteiro(Leitor, "nSeqEvento");
        ret.CNPJDest = texto(Leitor, "CNPJDest");
        if (ret.CNPJDest.empty())
            ret.CNPJDest = texto(Leitor, "CPFDest");
        ret.emailDest = texto(Leitor, "emailDest");
        ret.cOrgaoAutor = inteiro(Leitor, "cOrgaoAutor");
        ret.dhRegEvento = dataHora(Leitor, "dhRegEvento");
        ret.nProt = texto(Leitor, "nProt");

        for (int j = 1; !Leitor.rExtrai(3, "chNFePend", "", j).empty(); ++j)
            ret.chNFePend.New().ChavePend = texto(Leitor, "chNFePend");
    }
}

} // namespace fiscal
