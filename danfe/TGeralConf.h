#pragma once

#include "danfe/TDFeSSL.h"
#include "fiscal/nfConversao.h"
#include "platform/IniFile.h"

#include <string>

namespace danfe
{

class TConfiguracoes;

// General settings of the fiscal-document component: the security libraries, the emission
// type and how XML texts are prepared. Plain settings are public members; those with a rule or
// a hand-over to the facade have a getter and a setter.
class TGeralConf
{
public:
    explicit TGeralConf(TConfiguracoes &AConfiguracoes);
    virtual ~TGeralConf() = default;
    TGeralConf(const TGeralConf &) = delete;
    TGeralConf &operator=(const TGeralConf &) = delete;

    // Copies every setting through the setters.
    virtual void Assign(const TGeralConf &DeGeralConf);
    virtual void GravarIni(platform::IniFile &AIni) const;
    virtual void LerIni(const platform::IniFile &AIni);

    TSSLLib SSLLib() const { return FSSLLib; }
    // Sets the three libraries of the row of that value (libCustom leaves them as they are).
    void setSSLLib(TSSLLib AValue);
    TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
    TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
    TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
    // Each hands the value to the facade and recomputes SSLLib (libCustom when no row matches).
    void setSSLCryptLib(TSSLCryptLib AValue);
    void setSSLHttpLib(TSSLHttpLib AValue);
    void setSSLXmlSignLib(TSSLXmlSignLib AValue);

    // The stored text when it holds one of the placeholders, else the default text.
    std::string FormatoAlerta() const;
    void setFormatoAlerta(const std::string &AValue) { FFormatoAlerta = AValue; }

    // The code of FormaEmissao: 1 to 9.
    int FormaEmissaoCodigo() const;

    bool IdentarXML = false;
    fiscal::TnfTipoEmissao FormaEmissao = fiscal::teNormal;
    bool Salvar = true;
    bool ExibirErroSchema = true;
    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool ValidarDigest = true;

protected:
    TConfiguracoes &fpConfiguracoes;

private:
    void calcSSLLib();

    TSSLLib FSSLLib = libNone;
    TSSLCryptLib FSSLCryptLib = cryNone;
    TSSLHttpLib FSSLHttpLib = httpNone;
    TSSLXmlSignLib FSSLXmlSignLib = xsNone;
    std::string FFormatoAlerta;
    bool FCalcSSLLib = true;
};

} // namespace danfe
