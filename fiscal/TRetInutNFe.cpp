#include "fiscal/TRetInutNFe.h"

#include <exception>

namespace fiscal
{

bool TRetInutNFe::LerXml()
{
    try {
        return lerGrupos();
    } catch (const std::exception &) {
        return false;
    }
}

bool TRetInutNFe::lerGrupos()
{
    if (!Leitor.rExtrai(1, "inutNFe").empty())
        Id = Leitor.rAtributo("Id=").asString();

    if (Leitor.rExtrai(1, "retInutNFe").empty() && Leitor.rExtrai(1, "infInut").empty())
        return false;

    // Each is the first tag of its name in the group found.
    versao = Leitor.rAtributo("versao").asString();
    bool ok = false;
    tpAmb = StrToTpAmb(ok, Leitor.rCampo(tcStr, "tpAmb").asString());
    verAplic = Leitor.rCampo(tcStr, "verAplic").asString();
    cStat = Leitor.rCampo(tcInt, "cStat").asInteger();
    xMotivo = Leitor.rCampo(tcStr, "xMotivo").asString();
    cUF = Leitor.rCampo(tcInt, "cUF").asInteger();
    ano = Leitor.rCampo(tcInt, "ano").asInteger();
    CNPJ = Leitor.rCampo(tcStr, "CNPJ").asString();
    Modelo = Leitor.rCampo(tcInt, "mod").asInteger();
    Serie = Leitor.rCampo(tcInt, "serie").asInteger();
    nNFIni = Leitor.rCampo(tcInt, "nNFIni").asInteger();
    nNFFin = Leitor.rCampo(tcInt, "nNFFin").asInteger();
    dhRecbto = Leitor.rCampo(tcDatHor, "dhRecbto").asDateTime();
    nProt = Leitor.rCampo(tcStr, "nProt").asString();

    // The justification is only in the request, whose infInut comes first in a processed file.
    if (!Leitor.rExtrai(1, "infInut").empty())
        xJust = Leitor.rCampo(tcStr, "xJust").asString();
    return true;
}

} // namespace fiscal
