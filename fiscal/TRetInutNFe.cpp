#include "fiscal/TRetInutNFe.h"

#include "fiscal/LeitorIndexado.h"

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
    LeitorIndexado L(Leitor.Arquivo);
    if (L.extrai(1, "inutNFe"))
        Id = L.atributo("Id");

    if (!L.extrai(1, "retInutNFe") && !L.extrai(1, "infInut"))
        return false;

    // Each is the first tag of its name in the group found.
    versao = L.atributo("versao");
    bool ok = false;
    tpAmb = StrToTpAmb(ok, L.texto("tpAmb"));
    verAplic = L.texto("verAplic");
    cStat = L.inteiro("cStat");
    xMotivo = L.texto("xMotivo");
    cUF = L.inteiro("cUF");
    ano = L.inteiro("ano");
    CNPJ = L.texto("CNPJ");
    Modelo = L.inteiro("mod");
    Serie = L.inteiro("serie");
    nNFIni = L.inteiro("nNFIni");
    nNFFin = L.inteiro("nNFFin");
    dhRecbto = L.data(tcDatHor, "dhRecbto");
    nProt = L.texto("nProt");

    // The justification is only in the request, whose infInut comes first in a processed file.
    if (L.extrai(1, "infInut"))
        xJust = L.texto("xJust");
    return true;
}

} // namespace fiscal
