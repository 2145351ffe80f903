#include "fiscal/TRetInutNFe.h"

#include "fiscal/IndexedReader.h"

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
    // A file cut short, or whose markup XML does not allow, would read as a return of status 0.
    IndexedReader L(Leitor.Arquivo);
    L.index().wholeness().require();
    if (L.cut(1, "inutNFe"))
        Id = L.attribute("Id");

    if (!L.cut(1, "retInutNFe") && !L.cut(1, "infInut"))
        return false;

    // Each is the first tag of its name in the group found.
    versao = L.attribute("versao");
    bool ok = false;
    tpAmb = StrToTpAmb(ok, L.text("tpAmb"));
    verAplic = L.text("verAplic");
    cStat = L.integer("cStat");
    xMotivo = L.text("xMotivo");
    cUF = L.integer("cUF");
    ano = L.integer("ano");
    CNPJ = L.text("CNPJ");
    Modelo = L.integer("mod");
    Serie = L.integer("serie");
    nNFIni = L.integer("nNFIni");
    nNFFin = L.integer("nNFFin");
    dhRecbto = L.date(tcDatHor, "dhRecbto");
    nProt = L.text("nProt");

    // The justification is only in the request, whose infInut comes first in a processed file.
    if (L.cut(1, "infInut"))
        xJust = L.text("xJust");
    return true;
}

} // namespace fiscal
