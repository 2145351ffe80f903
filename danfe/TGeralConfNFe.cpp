/*
 * Adds the NF-e model, layout version, QR-code version and CSC settings to the general settings,
 * and copies, saves and loads them after the base class has handled its own. The model and the CSC
 * id go through setters that keep a numeric model code and a six-digit id in step. Values that
 * arrive through Assign or LerIni are therefore normalized the same way as values set directly.
 */
#include "danfe/TGeralConfNFe.h"

#include "danfe/IniValues.h"
#include "danfe/TConfiguracoes.h"
#include "fiscal/FisUtil.h"
#include "platform/Text.h"

namespace danfe
{

TGeralConfNFe::TGeralConfNFe(TConfiguracoes &AConfiguracoes) : TGeralConf(AConfiguracoes) {}

void TGeralConfNFe::Assign(const TGeralConf &DeGeralConf)
{
    TGeralConf::Assign(DeGeralConf);
    // A source of the plain base type brings only the general settings.
    const auto *de = dynamic_cast<const TGeralConfNFe *>(&DeGeralConf);
    if (de == nullptr)
        return;
    setModeloDF(de->ModeloDF());
    VersaoDF = de->VersaoDF;
    AtualizarXMLCancelado = de->AtualizarXMLCancelado;
    setIdCSC(de->IdCSC());
    setCSC(de->CSC());
    VersaoQRCode = de->VersaoQRCode;
    CamposFatObrigatorios = de->CamposFatObrigatorios;
}

void TGeralConfNFe::setModeloDF(fiscal::TnfModeloDF AValue)
{
    FModeloDF = AValue;
    // Kept in step with FModeloDF on every set, so ModeloDFCodigo needs no conversion. A text code
    // that is not an integer stores 0.
    FModeloDFCodigo = platform::strToIntDef(fiscal::ModeloDFToStr(AValue), 0);
}

void TGeralConfNFe::setIdCSC(const std::string &AValue)
{
    std::int64_t numero = 0;
    // Trimmed first, so " 12 " parses as 12 and is stored as "000012".
    if (!platform::tryStrToInt64(platform::trim(AValue), numero))
        numero = 0;
    FIdCSC = fiscal::FisUtil::Poem_Zeros(numero, 6);
}

void TGeralConfNFe::setCSC(const std::string &AValue)
{
    FCSC = platform::trim(AValue);
}

void TGeralConfNFe::GravarIni(platform::IniFile &AIni) const
{
    using namespace IniValues;
    TGeralConf::GravarIni(AIni);
    // These keys are written under SessaoIni without the base class's check for an empty section.
    const std::string &sessao = fpConfiguracoes.SessaoIni();
    AIni.writeString(sessao, "IdCSC", FIdCSC);
    AIni.writeString(sessao, "CSC", FCSC);
    writeInteger(AIni, sessao, "ModeloDF", FModeloDF);
    writeInteger(AIni, sessao, "VersaoDF", VersaoDF);
    writeBool(AIni, sessao, "AtualizarXMLCancelado", AtualizarXMLCancelado);
    writeInteger(AIni, sessao, "VersaoQRCode", VersaoQRCode);
    writeBool(AIni, sessao, "CamposFatObrigatorios", CamposFatObrigatorios);
}

void TGeralConfNFe::LerIni(const platform::IniFile &AIni)
{
    using namespace IniValues;
    TGeralConf::LerIni(AIni);
    const std::string &sessao = fpConfiguracoes.SessaoIni();
    // Read through the setters, so a loaded id is padded and a loaded CSC is trimmed just like a
    // value set directly.
    setIdCSC(AIni.readString(sessao, "IdCSC", FIdCSC));
    setCSC(AIni.readString(sessao, "CSC", FCSC));
    setModeloDF(readEnum(AIni, sessao, "ModeloDF", FModeloDF, fiscal::moNFCe));
    VersaoDF = readEnum(AIni, sessao, "VersaoDF", VersaoDF, fiscal::ve400);
    AtualizarXMLCancelado = readBool(AIni, sessao, "AtualizarXMLCancelado", AtualizarXMLCancelado);
    VersaoQRCode = readEnum(AIni, sessao, "VersaoQRCode", VersaoQRCode, fiscal::veqr200);
    CamposFatObrigatorios = readBool(AIni, sessao, "CamposFatObrigatorios", CamposFatObrigatorios);
}

} // namespace danfe
