#pragma once

#include "danfe/TArquivosConf.h"
#include "danfe/TCertificadosConf.h"
#include "danfe/TDFeSSL.h"
#include "danfe/TGeralConf.h"
#include "danfe/TRespTecConf.h"
#include "danfe/TWebServicesConf.h"
#include "platform/IniFile.h"

#include <memory>
#include <string>

namespace danfe
{

class TFisDFe;

// The settings tree of a fiscal-document component. It owns its five parts; each part keeps
// its defaults from its constructor and knows the settings it belongs to.
class TConfiguracoes
{
public:
    // AOwner: the component whose settings these are, or none for free-standing settings.
    explicit TConfiguracoes(TFisDFe *AOwner = nullptr);
    virtual ~TConfiguracoes();
    TConfiguracoes(const TConfiguracoes &) = delete;
    TConfiguracoes &operator=(const TConfiguracoes &) = delete;

    TFisDFe *Owner() const { return FOwner; }
    // The owner's certificate and transport facade; none without an owner or while the owner
    // is still being built.
    TDFeSSL *Facade() const;

    TGeralConf &Geral() { return *FPGeral; }
    const TGeralConf &Geral() const { return *FPGeral; }
    TWebServicesConf &WebServices() { return *FPWebServices; }
    const TWebServicesConf &WebServices() const { return *FPWebServices; }
    TCertificadosConf &Certificados() { return *FPCertificados; }
    const TCertificadosConf &Certificados() const { return *FPCertificados; }
    TArquivosConf &Arquivos() { return *FPArquivos; }
    const TArquivosConf &Arquivos() const { return *FPArquivos; }
    TRespTecConf &RespTec() { return *FPRespTec; }
    const TRespTecConf &RespTec() const { return *FPRespTec; }

    // The INI section of the document kind ("NFe" for the NF-e settings).
    const std::string &SessaoIni() const { return FPSessaoIni; }

    // The key the secrets written to an INI document are scrambled with (single bytes).
    std::string ChaveCryptINI;

    // Copies every part (through the setters, so their rules apply).
    virtual void Assign(const TConfiguracoes &DeConfiguracoes);
    virtual void GravarIni(platform::IniFile &AIni) const;
    virtual void LerIni(const platform::IniFile &AIni);

    // The lines of the file become the service table's text (WebServices.Params). Raises
    // fiscal::EFisDFeException "Arquivo de Parâmetro não encontrado: " + name when it is missing.
    void LerParams(const std::string &NomeArqParams);

protected:
    using GeralCreator = std::unique_ptr<TGeralConf> (*)(TConfiguracoes &);
    using ArquivosCreator = std::unique_ptr<TArquivosConf> (*)(TConfiguracoes &);
    // For a settings kind with its own general and file parts.
    TConfiguracoes(TFisDFe *AOwner, GeralCreator CreateGeralConf, ArquivosCreator CreateArquivosConf);

    std::string FPSessaoIni;

private:
    TFisDFe *FOwner;
    std::unique_ptr<TGeralConf> FPGeral;
    std::unique_ptr<TWebServicesConf> FPWebServices;
    std::unique_ptr<TCertificadosConf> FPCertificados;
    std::unique_ptr<TArquivosConf> FPArquivos;
    std::unique_ptr<TRespTecConf> FPRespTec;
};

} // namespace danfe
