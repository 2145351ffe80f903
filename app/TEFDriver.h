#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app
{

// The TEF managers a store can name in its TEF settings ("gP"). gpNenhum is also what an
// unknown name stands for.
enum class TEFGerenciador {
    gpNenhum,
    gpTefDial,
    gpTefDisc,
    gpHiperTef,
    gpCliSiTef,
    gpTefGpu,
    gpVeSPague,
    gpBanese,
    gpTefAuttar,
    gpGoodCard,
    gpFoxWin,
    gpCliDTEF,
    gpPetrocard,
    gpCrediShop,
    gpTicketCar,
    gpConvCard,
};

// The manager whose identifier is `identifier` (exact case); gpNenhum when none is.
TEFGerenciador gerenciadorFromIdentifier(std::string_view identifier);
std::string_view gerenciadorIdentifier(TEFGerenciador gp);

// What a dialog raised by the terminal integration answered.
enum TEFModalResult : int { mrNone = 0, mrOk = 1, mrYes = 6, mrNo = 7 };

// What the terminal integration asks the fiscal printer to do.
enum class TEFOperacaoECF { AbreGerencial, PulaLinhas, SubTotaliza, ImprimePagamentos, Outra };
// Which report a receipt copy goes to.
enum class TEFTipoRelatorio { Gerencial, Vinculado };
// What a message from the terminal integration wants done with it.
enum class TEFOperacaoMensagem {
    Mensagem,          // a message the operator acknowledges with OK
    PerguntaSimNao,    // a yes/no question
    ExibirMsgOperador, // show, or remove, the operator's message
    RemoverMsgOperador,
    ExibirMsgCliente, // show, or remove, the customer display's message
    RemoverMsgCliente,
    DestaqueVia, // highlight the receipt copy the customer takes
};
// What the terminal integration asks about the sale in progress.
enum class TEFInfoECF { SubTotal, EstadoECF, TotalAPagar };

// One approved transaction still waiting for its confirmation.
struct TEFResposta {
    std::string NSU;
    std::string Rede;
    int QtdParcelas = 0;
};

// The card-terminal (TEF) integration the TEF handler module drives: manager start-up and
// shut-down, administration, card transactions and their confirmation, and the callbacks through
// which a transaction talks to the fiscal printer and the operator. Only the shape lives here;
// a driver gives it a terminal.
class TEFDriver
{
public:
    virtual ~TEFDriver() = default;

    virtual void Inicializar(TEFGerenciador gp) = 0;
    virtual void DesInicializar(TEFGerenciador gp) = 0;
    virtual void AtivarGP(TEFGerenciador gp) = 0;
    virtual void ADM(TEFGerenciador gp) = 0;
    // True when the manager is ready for transactions.
    virtual bool Inicializado(TEFGerenciador gp) const = 0;
    // A card transaction of `Valor`; true when it was approved.
    virtual bool CRT(double Valor, const std::string &Band, int Cupom, int Moeda) = 0;
    // The approved transactions not yet confirmed, oldest first.
    virtual std::vector<TEFResposta> RespostasPendentes() const = 0;
    virtual void ConfirmarTransacoesPendentes() = 0;
    virtual void ImprimirTransacoesPendentes() = 0;

    // Settings.
    bool AutoFinalizarCupom = true;
    bool CHQEmGerencial = false;
    bool AutoAtivarGP = true;
    bool MultiplosCartoes = false;
    int EsperaSleep = 0;
    int EsperaSTS = 0;
    // 1 while the module holds the manager initialised.
    int Tag = 0;

    // Callbacks, set by whoever drives the integration.
    std::function<void(TEFOperacaoECF Operacao, const std::string &Resp, int &RetornoECF)> OnComandaECF;
    std::function<void(int &RetornoECF)> OnComandaECFAbreVinculado;
    std::function<void(TEFTipoRelatorio TipoRelatorio, int Via,
                       const std::vector<std::string> &ImagemComprovante, int &RetornoECF)>
        OnComandaECFImprimeVia;
    std::function<void(int &RetornoECF)> OnComandaECFSubtotaliza;
    std::function<void(TEFOperacaoMensagem Operacao, const std::string &Mensagem, int &AModalResult)>
        OnExibeMsg;
    std::function<void(TEFInfoECF Operacao, std::string &RetornoECF)> OnInfoECF;
    std::function<void(const std::string &Arquivo, int SegundosTimeOut, bool &Interromper)> OnAguardaResp;
    // The CliSiTef manager's own menus and fields.
    std::function<void(const std::string &Titulo, const std::vector<std::string> &Opcoes,
                       int &ItemSelecionado)>
        OnExibeMenu;
    std::function<void(const std::string &Titulo, std::string &Resposta)> OnObtemCampo;
};

} // namespace app
