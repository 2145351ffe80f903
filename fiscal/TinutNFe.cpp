#include "fiscal/TinutNFe.h"

#include <exception>

namespace fiscal
{

bool TinutNFe::LerXML(const std::string &CaminhoArquivo)
{
    TLeitor arquivo;
    try {
        arquivo.CarregarArquivo(CaminhoArquivo);
    } catch (const std::exception &) {
        return false;
    }
    return LerXMLFromString(arquivo.Arquivo);
}

bool TinutNFe::LerXMLFromString(const std::string &AXML)
{
    // The return is read first: only it holds a field that can fail (its date), and a failure
    // must leave the request, its signature and the earlier return as they were.
    TRetInutNFe retorno;
    retorno.Leitor.Arquivo = AXML;
    bool result = false;
    try {
        result = retorno.lerGrupos();
    } catch (const std::exception &) {
        return false;
    }

    Leitor.Arquivo = AXML;
    if (!Leitor.rExtrai(1, "infInut").empty()) {
        ID = Leitor.rAtributo("Id=").asString();
        Versao = Leitor.rAtributo("versao").asString();
        bool ok = false;
        tpAmb = StrToTpAmb(ok, Leitor.rCampo(tcStr, "tpAmb").asString());
        cUF = Leitor.rCampo(tcInt, "cUF").asInteger();
        ano = Leitor.rCampo(tcInt, "ano").asInteger();
        CNPJ = Leitor.rCampo(tcStr, "CNPJ").asString();
        modelo = Leitor.rCampo(tcInt, "mod").asInteger();
        serie = Leitor.rCampo(tcInt, "serie").asInteger();
        nNFIni = Leitor.rCampo(tcInt, "nNFIni").asInteger();
        nNFFin = Leitor.rCampo(tcInt, "nNFFin").asInteger();
        xJust = Leitor.rCampo(tcStr, "xJust").asString();
    }

    if (!Leitor.rExtrai(1, "Signature").empty()) {
        signature.URI = Leitor.rAtributo("Reference URI=").asString();
        signature.DigestValue = Leitor.rCampo(tcStr, "DigestValue").asString();
        signature.SignatureValue = Leitor.rCampo(tcStr, "SignatureValue").asString();
        signature.X509Certificate = Leitor.rCampo(tcStr, "X509Certificate").asString();
    }

    if (ID.empty()) {
        ID = retorno.Id;
        tpAmb = retorno.tpAmb;
    }

    auto &ret = RetInutNFe;
    // The report prints the return's version.
    ret.versao = retorno.versao;
    ret.Id = retorno.Id;
    ret.tpAmb = retorno.tpAmb;
    ret.verAplic = retorno.verAplic;
    ret.cStat = retorno.cStat;
    ret.xMotivo = retorno.xMotivo;
    ret.cUF = retorno.cUF;
    ret.xJust = retorno.xJust;
    ret.ano = retorno.ano;
    ret.CNPJ = retorno.CNPJ;
    ret.Modelo = retorno.Modelo;
    ret.Serie = retorno.Serie;
    ret.nNFIni = retorno.nNFIni;
    ret.nNFFin = retorno.nNFFin;
    ret.dhRecbto = retorno.dhRecbto;
    ret.nProt = retorno.nProt;
    return result;
}

} // namespace fiscal
