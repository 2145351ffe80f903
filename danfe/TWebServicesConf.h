#pragma once

#include "danfe/TDFeSSL.h"
#include "fiscal/TTimeZoneConf.h"
#include "fiscal/nfConversao.h"
#include "platform/IniFile.h"

#include <string>
#include <vector>

namespace danfe
{

class TConfiguracoes;

// Web-service settings of the fiscal-document component: the state and environment, the
// transport's time-outs, proxy and retries, and the service table's text (Params).
class TWebServicesConf
{
public:
    explicit TWebServicesConf(TConfiguracoes &AConfiguracoes);
    virtual ~TWebServicesConf() = default;
    TWebServicesConf(const TWebServicesConf &) = delete;
    TWebServicesConf &operator=(const TWebServicesConf &) = delete;

    // The lines of the file Arquivos.IniServicos joined into one text; "" when there is none.
    virtual std::string LerParamsIniServicos();
    // The service table carried in the program under ResourceName (letter case aside). Raises
    // platform::Exception when the program carries no table of that name.
    virtual std::string LerParamsInterno();
    virtual void Assign(const TWebServicesConf &DeWebServicesConf);
    virtual void GravarIni(platform::IniFile &AIni) const;
    virtual void LerIni(const platform::IniFile &AIni);
    // Params from the file beside the executable, else from the carried table: never merged.
    virtual void LerParams();

    TSSLType SSLType() const { return FSSLType; }
    void setSSLType(TSSLType AValue);
    int TimeOut() const { return FTimeOut; }
    void setTimeOut(int AValue);
    bool TimeOutPorThread() const { return FTimeOutPorThread; }
    void setTimeOutPorThread(bool AValue);

    fiscal::TTimeZoneConf &TimeZoneConf() { return FTimeZoneConf; }
    const fiscal::TTimeZoneConf &TimeZoneConf() const { return FTimeZoneConf; }

    const std::string &UF() const { return FUF; }
    // Only one of the 27 state abbreviations, exactly as written; anything else is ignored.
    void setUF(const std::string &AValue);
    int UFCodigo() const { return FUFCodigo; }

    int AmbienteCodigo() const; // 1 production, 2 homologation

    const std::string &ProxyHost() const { return FProxyHost; }
    void setProxyHost(const std::string &AValue);
    const std::string &ProxyPort() const { return FProxyPort; }
    void setProxyPort(const std::string &AValue);
    const std::string &ProxyUser() const { return FProxyUser; }
    void setProxyUser(const std::string &AValue);
    const std::string &ProxyPass() const { return FProxyPass; }
    void setProxyPass(const std::string &AValue);

    int Tentativas() const { return FTentativas; }
    void setTentativas(int AValue); // 0 or less becomes 5
    unsigned IntervaloTentativas() const { return FIntervaloTentativas; }
    void setIntervaloTentativas(unsigned AValue); // 1000 ms at least

    // "FisServicos"; "FisNFeServicos" for the NF-e settings.
    std::string ResourceName = "FisServicos";
    bool Visualizar = false;
    fiscal::TnfTipoAmbiente Ambiente = fiscal::taHomologacao;
    unsigned AguardarConsultaRet = 0;
    bool AjustaAguardaConsultaRet = false;
    bool Salvar = false;
    // The service table's text, one entry per line.
    std::vector<std::string> Params;
    std::string QuebradeLinha = "|";

protected:
    TConfiguracoes &fpConfiguracoes;

private:
    TSSLType FSSLType = LT_all;
    int FTimeOut = 5000;
    bool FTimeOutPorThread = false;
    fiscal::TTimeZoneConf FTimeZoneConf;
    std::string FUF = "SP";
    int FUFCodigo = 35;
    std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
    int FTentativas = 5;
    unsigned FIntervaloTentativas = 1000;
};

} // namespace danfe
