#pragma once

#include "danfe/TConfiguracoes.h"
#include "danfe/TDFeSSL.h"
#include "fiscal/TFisComponent.h"
#include "fiscal/nfConversao.h"
#include "platform/IniFile.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace danfe
{

// The log hook: it sees every error the component reports and may set Tratado to keep the
// error from being raised.
using TGerarLogEvent = std::function<void(const std::string &Msg, bool &Tratado)>;

// The fiscal-document component, whatever the document kind: its settings, the service table
// with its lookups, the certificate and transport facade (idle here) and the error reporting.
class TFisDFe : public fiscal::TFisComponent
{
public:
    // A component with the base settings (service table "FisServicos").
    TFisDFe();
    ~TFisDFe() override;

    TConfiguracoes &Configuracoes() { return *FPConfiguracoes; }
    const TConfiguracoes &Configuracoes() const { return *FPConfiguracoes; }
    TDFeSSL &SSL() { return *FSSL; }
    const TDFeSSL &SSL() const { return *FSSL; }
    // None while the component is still being built.
    TDFeSSL *SSLIfCreated() const { return FSSL.get(); }

    TGerarLogEvent OnGerarLog;

    // Offers Msg to the log hook; Tratado is what the hook answered (false without one).
    void FazerLog(const std::string &Msg, bool &Tratado);
    // The hook sees "ERRO: " + the text (Msg, plus CR LF and E's message when given); unless it
    // handles it, fiscal::EFisDFeException is raised with the text unchanged.
    void GerarException(const std::string &Msg, const std::exception *E = nullptr);

    // Fills the in-memory table from WebServices.Params (read first when empty). With
    // ApenasSeNaoLido, a table already filled is kept.
    virtual void LerParamsIni(bool ApenasSeNaoLido = false);
    // The schema of a service; "" for a name that is no layout service.
    virtual std::string NomeServicoToNomeSchema(const std::string &NomeServico);
    // Schema files are not searched by this system: no version is ever reported.
    virtual bool AchaArquivoSchema(const std::string &NomeSchema, double &Versao, std::string &ArqSchema);
    // The document kind's name ("NFe", "NFCe"); "" here.
    virtual std::string GetNomeModeloDFe() const;
    // The document kind's schema namespace; "" here.
    virtual std::string GetNameSpaceURI() const;

    // The service address of the table for model, state or authoriser, environment, service
    // and version: the exact version, else the highest one below it, else the key without
    // version, following "Usar" redirections. Versao comes back as the version found (the
    // asked one when only the key without version matched). Raises fiscal::EFisDFeException
    // for an empty model or state, a circular redirection, a missing section, and a section
    // with neither the address nor "Usar".
    void LerServicoDeParams(const std::string &ModeloDFe, const std::string &UF,
                            fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                            double &Versao, std::string &URL, std::string &Servico, std::string &SoapAction);
    void LerServicoDeParams(const std::string &ModeloDFe, const std::string &UF,
                            fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                            double &Versao, std::string &URL);
    virtual double LerVersaoDeParams(const std::string &ModeloDFe, const std::string &UF,
                                     fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                                     double VersaoBase);
    virtual std::string LerURLDeParams(const std::string &ModeloDFe, const std::string &UF,
                                       fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                                       double VersaoBase);

    // The in-memory service table and whether it has been filled.
    const platform::IniFile &IniParams() const { return FPIniParams; }
    bool IniParamsCarregado() const { return FPIniParamsCarregado; }
    const std::string &SeparadorVersaoSchema() const { return FPSeparadorVersaoSchema; }

protected:
    using ConfiguracoesCreator = std::unique_ptr<TConfiguracoes> (*)(TFisDFe &);
    // For a document kind with settings of its own.
    explicit TFisDFe(ConfiguracoesCreator CreateConfiguracoes);

private:
    // One key in one section (see LerServicoDeParams).
    void LerServicoChaveDeParams(const std::string &NomeSessao, const std::string &NomeServico,
                                 double &Versao, std::string &URL);

    std::unique_ptr<TConfiguracoes> FPConfiguracoes;
    std::unique_ptr<TDFeSSL> FSSL;
    platform::IniFile FPIniParams;
    bool FPIniParamsCarregado = false;
    std::string FPSeparadorVersaoSchema = "_v";
};

} // namespace danfe
