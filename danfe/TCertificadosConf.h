#pragma once

#include "platform/IniFile.h"

#include <string>

namespace danfe
{

class TConfiguracoes;

// Certificate settings of the fiscal-document component. The password is never held in plain:
// it is scrambled under a key drawn from the clock when it is set.
class TCertificadosConf
{
public:
    explicit TCertificadosConf(TConfiguracoes &AConfiguracoes);
    virtual ~TCertificadosConf() = default;
    TCertificadosConf(const TCertificadosConf &) = delete;
    TCertificadosConf &operator=(const TCertificadosConf &) = delete;

    virtual void Assign(const TCertificadosConf &DeCertificadosConf);
    virtual void GravarIni(platform::IniFile &AIni) const;
    virtual void LerIni(const platform::IniFile &AIni);

    // Single bytes (the certificate file's content).
    const std::string &DadosPFX() const { return FDadosPFX; }
    void setDadosPFX(const std::string &AValue);
    // The plain password (single bytes).
    std::string Senha() const;
    void setSenha(const std::string &AValue);
    const std::string &NumeroSerie() const { return FNumeroSerie; }
    // Stored without blanks, in upper case.
    void setNumeroSerie(const std::string &AValue);
    const std::string &ArquivoPFX() const { return FArquivoPFX; }
    void setArquivoPFX(const std::string &AValue);

    bool VerificarValidade = true;

protected:
    TConfiguracoes &fpConfiguracoes;

private:
    std::string FDadosPFX;
    std::string FSenha; // scrambled under FK
    std::string FK;
    std::string FNumeroSerie;
    std::string FArquivoPFX;
};

} // namespace danfe
