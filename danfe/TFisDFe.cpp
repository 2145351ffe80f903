/*
 * Runs the generic fiscal-document component. The constructor builds the settings through a
 * creator, then the facade, and copies certificate, proxy, timeout and library values into it. The
 * service table is an INI built from WebServices.Params and kept once loaded. Lookups reach
 * LerServicoDeParams, which reads URL, WSDL and SoapAction per section and follows "Usar"
 * redirections.
 */
#include "danfe/TFisDFe.h"

#include "danfe/TextLines.h"
#include "fiscal/EFisDFeException.h"
#include "fiscal/FisUtil.h"
#include "platform/Text.h"

#include <vector>

namespace danfe
{

namespace
{

std::unique_ptr<TConfiguracoes> createConfiguracoes(TFisDFe &owner)
{
    return std::make_unique<TConfiguracoes>(&owner);
}

// The error texts quote names between double quotes.
std::string entreAspas(const std::string &nome)
{
    return "\"" + nome + "\"";
}

} // namespace

TFisDFe::TFisDFe() : TFisDFe(createConfiguracoes) {}

// Order matters: the settings are built while FSSL is still null, so SSLIfCreated reports none
// then and their values reach the facade only through the copies below.
TFisDFe::TFisDFe(ConfiguracoesCreator CreateConfiguracoes)
{
    FPConfiguracoes = CreateConfiguracoes(*this);
    FSSL = std::make_unique<TDFeSSL>();

    // The settings were made before the facade existed: hand it what they hold.
    const TConfiguracoes &c = *FPConfiguracoes;
    TDFeSSL &ssl = *FSSL;
    ssl.ArquivoPFX = c.Certificados().ArquivoPFX();
    ssl.DadosPFX = c.Certificados().DadosPFX();
    // A virtual call from the constructor resolves to TFisDFe's own version, so this copies ""
    // even when a derived kind overrides GetNameSpaceURI.
    ssl.NameSpaceURI = GetNameSpaceURI();
    ssl.NumeroSerie = c.Certificados().NumeroSerie();
    ssl.Senha = c.Certificados().Senha();
    ssl.ProxyHost = c.WebServices().ProxyHost();
    ssl.ProxyPass = c.WebServices().ProxyPass();
    ssl.ProxyPort = c.WebServices().ProxyPort();
    ssl.ProxyUser = c.WebServices().ProxyUser();
    ssl.TimeOut = c.WebServices().TimeOut();
    ssl.TimeOutPorThread = c.WebServices().TimeOutPorThread();
    ssl.SSLCryptLib = c.Geral().SSLCryptLib();
    ssl.SSLHttpLib = c.Geral().SSLHttpLib();
    ssl.SSLXmlSignLib = c.Geral().SSLXmlSignLib();

    // The table is named after its file, which fills in the file setting's default.
    (void)FPConfiguracoes->Arquivos().IniServicos();
}

TFisDFe::~TFisDFe() = default;

// Tratado is reset first, so an empty message or a missing hook always answers false.
void TFisDFe::FazerLog(const std::string &Msg, bool &Tratado)
{
    Tratado = false;
    if (!Msg.empty() && OnGerarLog)
        OnGerarLog(Msg, Tratado);
}

// Example: Msg "Falha" and an exception whose what() is "x" make the hook see "ERRO: Falha\r\nx"
// and the exception carry "Falha\r\nx". When the hook sets Tratado, this returns normally.
void TFisDFe::GerarException(const std::string &Msg, const std::exception *E)
{
    std::string texto = Msg;
    if (E != nullptr)
        texto += "\r\n" + std::string(E->what());
    bool tratado = false;
    FazerLog("ERRO: " + texto, tratado);
    if (!tratado)
        throw fiscal::EFisDFeException::CreateDef(texto);
}

void TFisDFe::LerParamsIni(bool ApenasSeNaoLido)
{
    // A loaded table is kept only when asked; a plain call rebuilds it from the current Params.
    if (ApenasSeNaoLido && FPIniParamsCarregado)
        return;
    TWebServicesConf &ws = FPConfiguracoes->WebServices();
    if (ws.Params.empty())
        ws.LerParams();
    FPIniParams = platform::IniFile::fromText(TextLines::join(ws.Params));
    FPIniParamsCarregado = true;
}

std::string TFisDFe::NomeServicoToNomeSchema(const std::string &)
{
    return std::string();
}

bool TFisDFe::AchaArquivoSchema(const std::string &, double &Versao, std::string &ArqSchema)
{
    Versao = 0;
    ArqSchema.clear();
    return false;
}

std::string TFisDFe::GetNomeModeloDFe() const
{
    return std::string();
}

std::string TFisDFe::GetNameSpaceURI() const
{
    return std::string();
}

// URL is cleared first so every early return reports no address; Versao is left as given on those
// returns.
void TFisDFe::LerServicoChaveDeParams(const std::string &NomeSessao, const std::string &NomeServico,
                                      double &Versao, std::string &URL)
{
    URL.clear();
    double versaoAchada = Versao;
    LerParamsIni(true);
    // The WSDL and SoapAction lookups pass that key's value, empty when the section lacks it, so
    // they end here with nothing.
    if (NomeSessao.empty() || !FPIniParams.sectionExists(NomeSessao))
        return;

    // Example: NomeServico "NFeAutorizacao" and Versao 4 give base "NFEAUTORIZACAO_" and exact key
    // "NFEAUTORIZACAO_4.00", the version written with two decimals and a point.
    const std::string chaveBase = platform::asciiUpper(NomeServico + "_");
    std::string chave = chaveBase + fiscal::FisUtil::FloatToString(Versao, '.', "0.00");
    if (FPIniParams.readString(NomeSessao, chave, "").empty())
        versaoAchada = 0;

    // No key of that exact version: the highest version below the one asked for.
    if (versaoAchada == 0) {
        for (const std::string &nome : FPIniParams.keys(NomeSessao)) {
            const std::string k = platform::asciiUpper(nome);
            if (!k.starts_with(chaveBase))
                continue;
            const double versaoChave = fiscal::FisUtil::StringToFloatDef(k.substr(chaveBase.size()), 0);
            if (versaoChave > versaoAchada && versaoChave <= Versao) {
                versaoAchada = versaoChave;
                chave = k;
            }
        }
    }

    // Versao becomes 0 when only the key without version is left, which tells the caller a
    // fallback happened.
    Versao = versaoAchada;
    URL = versaoAchada > 0 ? FPIniParams.readString(NomeSessao, chave, "")
                           : FPIniParams.readString(NomeSessao, NomeServico, "");
}

// Example: model "NFe", state "SP" and homologation give section "NFe_SP_H"; any other environment
// gives the "P" suffix.
void TFisDFe::LerServicoDeParams(const std::string &ModeloDFe, const std::string &UF,
                                 fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                                 double &Versao, std::string &URL, std::string &Servico,
                                 std::string &SoapAction)
{
    if (ModeloDFe.empty())
        throw fiscal::EFisDFeException("ModeloDFe não pode ser vazio");
    if (UF.empty())
        throw fiscal::EFisDFeException("UF não pode ser vazia");

    LerParamsIni(true);
    const std::string &arquivo = FPConfiguracoes->WebServices().ResourceName;
    std::string sessao = ModeloDFe + "_" + UF + "_" + (TipoAmbiente == fiscal::taHomologacao ? "H" : "P");

    double versaoAchada = Versao;
    // The three lookups share versaoAchada: the WSDL and SoapAction searches start from the
    // version the URL search left, reading only keys without version after a fallback.
    auto lerNaSessao = [&] {
        LerServicoChaveDeParams(sessao, NomeServico, versaoAchada, URL);
        LerServicoChaveDeParams(FPIniParams.readString(sessao, "WSDL", ""), NomeServico, versaoAchada,
                                Servico);
        LerServicoChaveDeParams(FPIniParams.readString(sessao, "SoapAction", ""), NomeServico, versaoAchada,
                                SoapAction);
    };
    lerNaSessao();

    // Sections are compared by their whole names: a section whose name holds another's is not
    // mistaken for it.
    std::vector<std::string> visitadas;
    // With A redirecting to B and B back to A, A is met again and the circular error is raised.
    // Only an empty URL drives the loop, so Servico and SoapAction may stay empty.
    while (URL.empty()) {
        for (const std::string &visitada : visitadas)
            if (platform::sameTextAscii(visitada, sessao))
                throw fiscal::EFisDFeException("Redirecionamento circular detectado: Sessão " +
                                               entreAspas(sessao) + " no arquivo " + entreAspas(arquivo));
        visitadas.push_back(sessao);

        if (!FPIniParams.sectionExists(sessao))
            throw fiscal::EFisDFeException("Sessão " + entreAspas(sessao) + ", não encontrada no arquivo " +
                                           entreAspas(arquivo));
        const std::string usar = FPIniParams.readString(sessao, "Usar", "");
        if (usar.empty())
            throw fiscal::EFisDFeException("URL para o serviço " + entreAspas(NomeServico) +
                                           " não encontrada na sessão " + entreAspas(sessao) +
                                           " no arquivo " + entreAspas(arquivo));
        sessao = usar;
        versaoAchada = Versao;
        lerNaSessao();
    }

    // With the base AchaArquivoSchema the schema version is always 0, so the table's version
    // stands.
    const std::string schema = NomeServicoToNomeSchema(NomeServico);
    if (!schema.empty()) {
        double versaoSchema = Versao;
        std::string arquivoSchema;
        AchaArquivoSchema(schema, versaoSchema, arquivoSchema);
        if (versaoSchema > 0)
            versaoAchada = versaoSchema;
    }

    // Only a positive version is written back, so a fallback to the key without version leaves the
    // caller's version as asked.
    if (versaoAchada > 0)
        Versao = versaoAchada;
}

void TFisDFe::LerServicoDeParams(const std::string &ModeloDFe, const std::string &UF,
                                 fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                                 double &Versao, std::string &URL)
{
    std::string servico, soapAction;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

double TFisDFe::LerVersaoDeParams(const std::string &ModeloDFe, const std::string &UF,
                                  fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                                  double VersaoBase)
{
    double versao = VersaoBase;
    std::string url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
    return versao;
}

std::string TFisDFe::LerURLDeParams(const std::string &ModeloDFe, const std::string &UF,
                                    fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                                    double VersaoBase)
{
    double versao = VersaoBase;
    std::string url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
    return url;
}

} // namespace danfe
