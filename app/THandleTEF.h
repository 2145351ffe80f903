#pragma once

#include "app/TEFDriver.h"
#include "dataplatform/TJobs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app
{

// The result of a card payment through the TEF manager; a payment fills the first five.
struct TAutorization {
    bool Success = false;
    std::string CorporateCode; // the acquirer's CNPJ
    std::string Code;          // NSU
    std::string Rede;
    int Parcela = 0;
    std::string Parcela2;
    std::string Via1;
    std::string Via2;
    std::string ModPagamento;
    std::string DH;
    std::string header;
    std::string Instituicao;
    std::string NomeAdministradora;
    std::string ModalidadeExtenso;
    std::string TipoOperacao;
    std::string ParceladoPor;
    std::string ModalidadePagtoDescrita;
    std::string DebCred;
};

// Where a simulated fiscal printer would stand; kept for the shape of the module, never read.
enum tEstadoEcfSimulado { tpsLivre, tpsVenda, tpsSubTotal, tpsTotalPagar, tpsPagamento, tpsRelatorio };

// Card payments through a TEF manager, with the store's TEF settings fetched from the
// fiscal-document service. One instance lives for the whole run, created before the start-up
// sequence; the sale screen records card payments by hand and never calls it.
class THandleTEF
{
public:
    using TOnMessage = std::function<void(THandleTEF &Sender, const std::string &Message)>;

    // DataModuleCreate: takes the terminal integration (the one of this build, with no
    // terminal, when none is given).
    explicit THandleTEF(std::unique_ptr<TEFDriver> component = nullptr);
    // DataModuleDestroy.
    ~THandleTEF();
    THandleTEF(const THandleTEF &) = delete;
    THandleTEF &operator=(const THandleTEF &) = delete;

    // The service's configuration tree: the job "Config" of module "tef" at ServiceHost and
    // ServicePort. Transport failures and replies that are not a JSON object raise. The tree
    // holds the stores' passwords: it is kept in memory only.
    dataplatform::TJobs GetConfig();
    // Fetches the configuration, attaches the callbacks, applies the store's settings and
    // starts its manager; a manager that fails to start or activate is reported through
    // OnResponse.
    void PrepareTEFConp(const std::string &Enterprise);
    void InitTEF(const std::string &Enterprise);
    void EndTEF(const std::string &Enterprise);
    void Administration(const std::string &Enterprise);
    // A card payment of `Value`. Raises platform::Exception NaoInicializado when the store's
    // manager is not ready.
    TAutorization Payment(double Value, const std::string &Enterprise, const std::string &Band, int Cupom);
    void ConfirmTransation();
    void PrintTransation();

    // The callbacks given to the terminal integration.
    void ComandaECF(TEFOperacaoECF Operacao, const std::string &Resp, int &RetornoECF);
    void ComandaECFAbreVinculado(int &RetornoECF);
    void ComandaECFImprimeVia(TEFTipoRelatorio TipoRelatorio, int Via,
                              const std::vector<std::string> &ImagemComprovante, int &RetornoECF);
    void ComandaECFSubtotaliza(int &RetornoECF);
    void ExibeMsg(TEFOperacaoMensagem Operacao, const std::string &Mensagem, int &AModalResult);
    void InfoECF(TEFInfoECF Operacao, std::string &RetornoECF);
    void AguardaResp(const std::string &Arquivo, int SegundosTimeOut, bool &Interromper);
    void CliSiTefExibeMenu(const std::string &Titulo, const std::vector<std::string> &Opcoes,
                           int &ItemSelecionado);
    void CliSiTefObtemCampo(const std::string &Titulo, std::string &Resposta);

    TOnMessage OnMessageCli; // for the customer display
    TOnMessage OnMessageOp;  // for the operator
    TOnMessage OnResponse;   // progress and results

    std::string ServiceHost;
    std::int32_t ServicePort = 0;

    TEFDriver &CompTEF() { return *FCompTEF; }
    const dataplatform::TJobs &Jobs() const { return *FJobs; }
    int IndiceTransacaoTef() const { return FIndiceTransacaoTef; }

    static constexpr const char *NaoInicializado = "TEF não inicializado.";

private:
    TEFGerenciador gerenciador(const std::string &enterprise) const;
    void response(const std::string &message);
    void messageOp(const std::string &message);
    void processMessages();

    std::int32_t FIndiceTransacaoTef = -1;
    tEstadoEcfSimulado estadoSimuladoEcf = tpsLivre;
    std::unique_ptr<TEFDriver> FCompTEF;
    double FValue = 0;
    std::unique_ptr<dataplatform::TJobs> FJobs;
};

} // namespace app
