/*
 * Loads a voiding file or text into the request fields, its signature and RetInutNFe. The return
 * is parsed into a local TRetInutNFe first, so a failed read leaves this object untouched. Only
 * then is the request part taken from the first infInut and Signature, and the return copied over
 * member by member.
 */
#include "fiscal/TinutNFe.h"

#include "fiscal/IndexedReader.h"

#include <exception>

namespace fiscal
{

bool TinutNFe::LerXML(const std::string &CaminhoArquivo)
{
    TLeitor arquivo;
    try {
        // A file that cannot be loaded ends here with false, before any member changes.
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
    IndexedReader L(Leitor.Arquivo);
    // The first infInut of the text is read, which is the request's in a processed file.
    if (L.cut(1, "infInut")) {
        ID = L.attribute("Id");
        Versao = L.attribute("versao");
        bool ok = false;
        tpAmb = StrToTpAmb(ok, L.text("tpAmb"));
        cUF = L.integer("cUF");
        ano = L.integer("ano");
        CNPJ = L.text("CNPJ");
        modelo = L.integer("mod");
        serie = L.integer("serie");
        nNFIni = L.integer("nNFIni");
        nNFFin = L.integer("nNFFin");
        xJust = L.text("xJust");
    }

    if (L.cut(1, "Signature")) {
        signature.URI = L.attribute("Reference URI");
        signature.DigestValue = L.text("DigestValue");
        signature.SignatureValue = L.text("SignatureValue");
        signature.X509Certificate = L.text("X509Certificate");
    }

    // With no Id from this text or an earlier load, the return's Id and environment stand in.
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
    // This is lerGrupos's result: true only when a return or request group was found.
    return result;
}

} // namespace fiscal
