/*
 * Keeps the web-service settings and mirrors each transport value into the TDFeSSL facade of the
 * linked TConfiguracoes when there is one, so the setters, Assign and LerIni all pass changes on
 * to it. The service table comes from the IniServicos file when that yields text, and otherwise
 * from the table carried in the program. UF, time zone and proxy live in the fixed DFe section of
 * the INI file; the rest go under the TConfiguracoes section and are skipped when that name is
 * empty.
 */
#include "danfe/TWebServicesConf.h"

#include "danfe/FisNFeServicos.h"
#include "danfe/IniValues.h"
#include "danfe/TConfiguracoes.h"
#include "danfe/TextLines.h"
#include "fiscal/nfAuxiliar.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <filesystem>

namespace danfe
{

TWebServicesConf::TWebServicesConf(TConfiguracoes &AConfiguracoes) : fpConfiguracoes(AConfiguracoes) {}

std::string TWebServicesConf::LerParamsIniServicos()
{
    const std::string arquivo = fpConfiguracoes.Arquivos().IniServicos();
    std::error_code ec;
    // A missing or non-regular file, or a filesystem error caught in ec, gives an empty text
    // rather than an exception. LerParams takes that as the cue to use the carried table.
    if (arquivo.empty() || !std::filesystem::is_regular_file(arquivo, ec))
        return std::string();
    // Splitting and joining again rewrites every CR, LF or CR LF break as CR LF.
    return TextLines::join(TextLines::split(platform::loadTextFile(arquivo)));
}

std::string TWebServicesConf::LerParamsInterno()
{
    // Only FisNFeServicos is known, matched ignoring ASCII case; any other name, including the
    // default FisServicos, raises.
    if (platform::sameTextAscii(ResourceName, "FisNFeServicos"))
        return std::string(FisNFeServicosResource());
    throw platform::Exception("Recurso \"" + ResourceName + "\" não encontrado no programa");
}

void TWebServicesConf::LerParams()
{
    // A file that exists but yields no text, such as an empty one, also falls back to the carried
    // table.
    std::string texto = LerParamsIniServicos();
    if (texto.empty())
        texto = LerParamsInterno();
    Params = TextLines::split(texto);
}

void TWebServicesConf::Assign(const TWebServicesConf &DeWebServicesConf)
{
    const TWebServicesConf &de = DeWebServicesConf;
    ResourceName = de.ResourceName;
    // Transport values go through the setters so that each one also reaches the facade; the retry
    // setters reapply their floors.
    setSSLType(de.SSLType());
    setTimeOut(de.TimeOut());
    setTimeOutPorThread(de.TimeOutPorThread());
    FTimeZoneConf.Assign(de.TimeZoneConf());
    Visualizar = de.Visualizar;
    setUF(de.UF());
    Ambiente = de.Ambiente;
    setProxyHost(de.ProxyHost());
    setProxyPort(de.ProxyPort());
    setProxyUser(de.ProxyUser());
    setProxyPass(de.ProxyPass());
    AguardarConsultaRet = de.AguardarConsultaRet;
    setTentativas(de.Tentativas());
    setIntervaloTentativas(de.IntervaloTentativas());
    AjustaAguardaConsultaRet = de.AjustaAguardaConsultaRet;
    Salvar = de.Salvar;
    Params = de.Params;
    QuebradeLinha = de.QuebradeLinha;
}

void TWebServicesConf::setSSLType(TSSLType AValue)
{
    // An equal value returns early, so the facade is written only on a real change; setting the
    // same value again does not update a facade attached later.
    if (AValue == FSSLType)
        return;
    FSSLType = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->SSLType = AValue;
}

void TWebServicesConf::setTimeOut(int AValue)
{
    if (AValue == FTimeOut)
        return;
    FTimeOut = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->TimeOut = AValue;
}

void TWebServicesConf::setTimeOutPorThread(bool AValue)
{
    if (AValue == FTimeOutPorThread)
        return;
    FTimeOutPorThread = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->TimeOutPorThread = AValue;
}

void TWebServicesConf::setUF(const std::string &AValue)
{
    const int codigo = fiscal::nfAuxiliar::UFparaCodigo(AValue);
    // An unknown abbreviation gives a code of 0 or less and is dropped without error, so FUF and
    // FUFCodigo always change together.
    if (codigo <= 0)
        return;
    FUF = AValue;
    FUFCodigo = codigo;
}

int TWebServicesConf::AmbienteCodigo() const
{
    // The code comes from the digits of the environment's text form; text that is not a number
    // gives 0.
    return platform::strToIntDef(fiscal::TpAmbToStr(Ambiente), 0);
}

void TWebServicesConf::setProxyHost(const std::string &AValue)
{
    if (AValue == FProxyHost)
        return;
    FProxyHost = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->ProxyHost = AValue;
}

void TWebServicesConf::setProxyPort(const std::string &AValue)
{
    if (AValue == FProxyPort)
        return;
    FProxyPort = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->ProxyPort = AValue;
}

void TWebServicesConf::setProxyUser(const std::string &AValue)
{
    if (AValue == FProxyUser)
        return;
    FProxyUser = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->ProxyUser = AValue;
}

void TWebServicesConf::setProxyPass(const std::string &AValue)
{
    if (AValue == FProxyPass)
        return;
    FProxyPass = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->ProxyPass = AValue;
}

void TWebServicesConf::setTentativas(int AValue)
{
    // For example, 0 and -3 become 5, while 3 stays 3; neither retry setter touches the facade.
    FTentativas = AValue <= 0 ? 5 : AValue;
}

void TWebServicesConf::setIntervaloTentativas(unsigned AValue)
{
    FIntervaloTentativas = AValue <= 1000 ? 1000 : AValue;
}

void TWebServicesConf::GravarIni(platform::IniFile &AIni) const
{
    using namespace IniValues;
    // UF, time zone and proxy always go to the fixed DFe section, whatever SessaoIni says.
    AIni.writeString("DFe", "UF", FUF);
    writeInteger(AIni, "DFe", "TimeZone.Modo", FTimeZoneConf.ModoDeteccao());
    AIni.writeString("DFe", "TimeZone.Str", FTimeZoneConf.TimeZoneStr());
    AIni.writeString("DFe", "Proxy.Host", FProxyHost);
    AIni.writeString("DFe", "Proxy.Port", FProxyPort);
    AIni.writeString("DFe", "Proxy.User", FProxyUser);
    // The password is encoded with ChaveCryptINI, or with the proxy host when no key is set;
    // LerIni picks its key the same way.
    const std::string &chave =
        fpConfiguracoes.ChaveCryptINI.empty() ? FProxyHost : fpConfiguracoes.ChaveCryptINI;
    AIni.writeString("DFe", "Proxy.Pass", encodeSecret(FProxyPass, chave));

    const std::string &sessao = fpConfiguracoes.SessaoIni();
    // Everything below needs a named section; without one, only the DFe entries are written.
    if (sessao.empty())
        return;
    writeInteger(AIni, sessao, "Ambiente", Ambiente);
    writeBool(AIni, sessao, "SalvarWS", Salvar);
    writeInteger(AIni, sessao, "Timeout", FTimeOut);
    writeBool(AIni, sessao, "TimeoutPorThread", FTimeOutPorThread);
    writeBool(AIni, sessao, "Visualizar", Visualizar);
    writeBool(AIni, sessao, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
    writeInteger(AIni, sessao, "AguardarConsultaRet", AguardarConsultaRet);
    writeInteger(AIni, sessao, "IntervaloTentativas", FIntervaloTentativas);
    writeInteger(AIni, sessao, "Tentativas", FTentativas);
    writeInteger(AIni, sessao, "SSLType", FSSLType);
    AIni.writeString(sessao, "QuebradeLinha", QuebradeLinha);
}

void TWebServicesConf::LerIni(const platform::IniFile &AIni)
{
    using namespace IniValues;
    // Each current value is the default, so an absent key keeps it; setUF also ignores an unknown
    // abbreviation read from the file.
    setUF(AIni.readString("DFe", "UF", FUF));
    FTimeZoneConf.setModoDeteccao(
        readEnum(AIni, "DFe", "TimeZone.Modo", FTimeZoneConf.ModoDeteccao(), fiscal::tzManual));
    FTimeZoneConf.setTimeZoneStr(AIni.readString("DFe", "TimeZone.Str", FTimeZoneConf.TimeZoneStr()));
    setProxyHost(AIni.readString("DFe", "Proxy.Host", FProxyHost));
    setProxyPort(AIni.readString("DFe", "Proxy.Port", FProxyPort));
    setProxyUser(AIni.readString("DFe", "Proxy.User", FProxyUser));
    // This is read only when the key exists, so a file without Proxy.Pass leaves the current
    // password untouched.
    if (AIni.valueExists("DFe", "Proxy.Pass")) {
        // Proxy.Host was loaded just above, so the fallback key is the host read from this same
        // file, which matches what GravarIni used when it wrote that host.
        const std::string &chave =
            fpConfiguracoes.ChaveCryptINI.empty() ? FProxyHost : fpConfiguracoes.ChaveCryptINI;
        setProxyPass(decodeSecret(AIni.readString("DFe", "Proxy.Pass", ""), chave));
    }

    const std::string &sessao = fpConfiguracoes.SessaoIni();
    if (sessao.empty())
        return;
    Ambiente = readEnum(AIni, sessao, "Ambiente", Ambiente, fiscal::taHomologacao);
    Salvar = readBool(AIni, sessao, "SalvarWS", Salvar);
    setTimeOut(static_cast<int>(readInteger(AIni, sessao, "Timeout", FTimeOut)));
    setTimeOutPorThread(readBool(AIni, sessao, "TimeoutPorThread", FTimeOutPorThread));
    Visualizar = readBool(AIni, sessao, "Visualizar", Visualizar);
    AjustaAguardaConsultaRet = readBool(AIni, sessao, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
    AguardarConsultaRet =
        static_cast<unsigned>(readInteger(AIni, sessao, "AguardarConsultaRet", AguardarConsultaRet));
    // These go through the setters: a stored IntervaloTentativas under 1000 comes back as 1000,
    // and a Tentativas of 0 or less comes back as 5.
    setIntervaloTentativas(
        static_cast<unsigned>(readInteger(AIni, sessao, "IntervaloTentativas", FIntervaloTentativas)));
    setTentativas(static_cast<int>(readInteger(AIni, sessao, "Tentativas", FTentativas)));
    setSSLType(readEnum(AIni, sessao, "SSLType", FSSLType, LT_SSHv2));
    QuebradeLinha = AIni.readString(sessao, "QuebradeLinha", QuebradeLinha);
}

} // namespace danfe
