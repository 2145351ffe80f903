/*
 * Keeps the general settings and the choice of security libraries consistent. The three library
 * setters pass each change to the facade, when there is one, and recompute SSLLib from the
 * SSLLibRows table. setSSLLib works the other way and applies one table row's three libraries.
 * Assign, GravarIni and LerIni all go through these setters, so a copied or loaded value reaches
 * the facade and leaves SSLLib matching the libraries.
 */
#include "danfe/TGeralConf.h"

#include "danfe/IniValues.h"
#include "danfe/TConfiguracoes.h"
#include "platform/Text.h"

#include <array>

namespace danfe
{

namespace
{

// Returned by FormatoAlerta whenever the stored text is empty or holds none of the placeholders.
constexpr const char *FormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

struct SSLLibRow {
    TSSLLib lib;
    TSSLCryptLib crypt;
    TSSLHttpLib http;
    TSSLXmlSignLib xmlSign;
};

// Each row is one preset. calcSSLLib takes the first row whose three libraries all match, so a
// combination found in no row reads libCustom. libCustom has no row, so setSSLLib leaves the
// libraries alone for it.
constexpr std::array<SSLLibRow, 5> SSLLibRows{{
    {libNone, cryNone, httpNone, xsNone},
    {libOpenSSL, cryOpenSSL, httpOpenSSL, xsXmlSec},
    {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
    {libCapicomSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
    {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
}};

} // namespace

TGeralConf::TGeralConf(TConfiguracoes &AConfiguracoes) : fpConfiguracoes(AConfiguracoes) {}

void TGeralConf::Assign(const TGeralConf &DeGeralConf)
{
    IdentarXML = DeGeralConf.IdentarXML;
    // setSSLLib comes before the three library setters. For a source holding libCustom it changes
    // nothing, and the setters that follow bring over that source's exact combination.
    setSSLLib(DeGeralConf.SSLLib());
    setSSLCryptLib(DeGeralConf.SSLCryptLib());
    setSSLHttpLib(DeGeralConf.SSLHttpLib());
    setSSLXmlSignLib(DeGeralConf.SSLXmlSignLib());
    FormaEmissao = DeGeralConf.FormaEmissao;
    Salvar = DeGeralConf.Salvar;
    ExibirErroSchema = DeGeralConf.ExibirErroSchema;
    setFormatoAlerta(DeGeralConf.FormatoAlerta());
    RetirarAcentos = DeGeralConf.RetirarAcentos;
    RetirarEspacos = DeGeralConf.RetirarEspacos;
    ValidarDigest = DeGeralConf.ValidarDigest;
}

void TGeralConf::setSSLLib(TSSLLib AValue)
{
    // Switched off while a row is applied, so calcSSLLib does not rewrite FSSLLib from each
    // half-changed combination. FSSLLib is then taken from AValue.
    FCalcSSLLib = false;
    for (const SSLLibRow &row : SSLLibRows) {
        if (row.lib == AValue) {
            setSSLCryptLib(row.crypt);
            setSSLHttpLib(row.http);
            setSSLXmlSignLib(row.xmlSign);
        }
    }
    FCalcSSLLib = true;
    FSSLLib = AValue;
}

void TGeralConf::setSSLCryptLib(TSSLCryptLib AValue)
{
    // An unchanged value neither reaches the facade nor recomputes SSLLib.
    if (AValue == FSSLCryptLib)
        return;
    FSSLCryptLib = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->SSLCryptLib = AValue;
    calcSSLLib();
}

void TGeralConf::setSSLHttpLib(TSSLHttpLib AValue)
{
    if (AValue == FSSLHttpLib)
        return;
    FSSLHttpLib = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->SSLHttpLib = AValue;
    calcSSLLib();
}

void TGeralConf::setSSLXmlSignLib(TSSLXmlSignLib AValue)
{
    if (AValue == FSSLXmlSignLib)
        return;
    FSSLXmlSignLib = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->SSLXmlSignLib = AValue;
    calcSSLLib();
}

void TGeralConf::calcSSLLib()
{
    if (!FCalcSSLLib)
        return;
    // Example: cryCapicom, httpIndy and xsMsXmlCapicom match the libCapicomSoap row. Switching the
    // http library to httpWinHttp then matches no row and leaves libCustom.
    FSSLLib = libCustom;
    for (const SSLLibRow &row : SSLLibRows) {
        if (row.crypt == FSSLCryptLib && row.http == FSSLHttpLib && row.xmlSign == FSSLXmlSignLib) {
            FSSLLib = row.lib;
            return;
        }
    }
}

std::string TGeralConf::FormatoAlerta() const
{
    // Any one placeholder is enough: "%MSG%" alone is kept, while "Erro" falls back to the
    // default.
    if (!FFormatoAlerta.empty()) {
        for (const char *placeholder : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
            if (FFormatoAlerta.find(placeholder) != std::string::npos)
                return FFormatoAlerta;
    }
    return FormatoAlertaPadrao;
}

int TGeralConf::FormaEmissaoCodigo() const
{
    // Goes through the enum's text code; a code that is not an integer gives 0.
    return platform::strToIntDef(fiscal::TpEmisToStr(FormaEmissao), 0);
}

void TGeralConf::GravarIni(platform::IniFile &AIni) const
{
    using namespace IniValues;
    // SSLLib itself is not written; LerIni recomputes it from these three.
    writeInteger(AIni, "DFe", "SSLCryptLib", FSSLCryptLib);
    writeInteger(AIni, "DFe", "SSLHttpLib", FSSLHttpLib);
    writeInteger(AIni, "DFe", "SSLXmlSignLib", FSSLXmlSignLib);

    const std::string &sessao = fpConfiguracoes.SessaoIni();
    // Without a section, only the library keys are written.
    if (sessao.empty())
        return;
    writeInteger(AIni, sessao, "FormaEmissao", FormaEmissao);
    writeBool(AIni, sessao, "SalvarGer", Salvar);
    writeBool(AIni, sessao, "ExibirErroSchema", ExibirErroSchema);
    // Writes FormatoAlerta(), so a stored text without placeholders is saved as the default text.
    AIni.writeString(sessao, "FormatoAlerta", FormatoAlerta());
    writeBool(AIni, sessao, "RetirarAcentos", RetirarAcentos);
    writeBool(AIni, sessao, "RetirarEspacos", RetirarEspacos);
    writeBool(AIni, sessao, "IdentarXML", IdentarXML);
    writeBool(AIni, sessao, "ValidarDigest", ValidarDigest);
}

void TGeralConf::LerIni(const platform::IniFile &AIni)
{
    using namespace IniValues;
    // The current values serve as defaults for missing keys. The setters pass what is read to the
    // facade and leave SSLLib matching the final three libraries.
    setSSLCryptLib(readEnum(AIni, "DFe", "SSLCryptLib", FSSLCryptLib, cryWinCrypt));
    setSSLHttpLib(readEnum(AIni, "DFe", "SSLHttpLib", FSSLHttpLib, httpIndy));
    setSSLXmlSignLib(readEnum(AIni, "DFe", "SSLXmlSignLib", FSSLXmlSignLib, xsLibXml2));

    const std::string &sessao = fpConfiguracoes.SessaoIni();
    if (sessao.empty())
        return;
    FormaEmissao = readEnum(AIni, sessao, "FormaEmissao", FormaEmissao, fiscal::teOffLine);
    Salvar = readBool(AIni, sessao, "SalvarGer", Salvar);
    ExibirErroSchema = readBool(AIni, sessao, "ExibirErroSchema", ExibirErroSchema);
    setFormatoAlerta(AIni.readString(sessao, "FormatoAlerta", FormatoAlerta()));
    RetirarAcentos = readBool(AIni, sessao, "RetirarAcentos", RetirarAcentos);
    RetirarEspacos = readBool(AIni, sessao, "RetirarEspacos", RetirarEspacos);
    IdentarXML = readBool(AIni, sessao, "IdentarXML", IdentarXML);
    ValidarDigest = readBool(AIni, sessao, "ValidarDigest", ValidarDigest);
}

} // namespace danfe
