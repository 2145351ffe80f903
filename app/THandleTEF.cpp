/*
 * Wraps a TEF terminal driver for card payments. The constructor installs a driver, using the
 * no-terminal one when none is given, along with an empty configuration tree. PrepareTEFConp
 * fetches the service's configuration, binds each driver callback to a method here, applies the
 * store's settings, then initialises and activates the store's manager. Payment runs the card
 * transaction, takes the approved one from the driver's pending responses by a running index, and
 * confirms it. Callbacks report through OnResponse, OnMessageOp and OnMessageCli, any of which may
 * be unset. PrepareTEFConp must come before payments, because it resets that index and loads the
 * tree that gerenciador reads.
 */
#include "app/THandleTEF.h"

#include "app/MessageBoxes.h"
#include "app/NoTerminalTEFDriver.h"
#include "app/TdmPrincipalServices.h"
#include "dataplatform/TJobRequest.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>
#include <thread>

namespace app
{

namespace
{

// Blocks the calling thread; it is used only for short fixed waits inside driver callbacks.
void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A receipt as the fiscal printer would take it: every line ended by CR LF.
std::string receiptText(const std::vector<std::string> &lines)
{
    // An empty list gives an empty string, and {"A","B"} gives "A\r\nB\r\n".
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

// FCompTEF and FJobs are never null after construction, so later members dereference them without
// checks.
THandleTEF::THandleTEF(std::unique_ptr<TEFDriver> component)
    : FCompTEF(component ? std::move(component) : std::make_unique<NoTerminalTEFDriver>()),
      FJobs(std::make_unique<dataplatform::TJobs>())
{
}

THandleTEF::~THandleTEF() = default;

void THandleTEF::response(const std::string &message)
{
    // An unset handler silently drops the message.
    if (OnResponse)
        OnResponse(*this, message);
}

void THandleTEF::messageOp(const std::string &message)
{
    if (OnMessageOp)
        OnMessageOp(*this, message);
}

// Only pumps the Qt event queue when an application object exists, so the waits below keep the
// interface repainting without needing one.
void THandleTEF::processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

TEFGerenciador THandleTEF::gerenciador(const std::string &enterprise) const
{
    // The manager is chosen from the FGP identifier in that enterprise's configuration, so it
    // follows whatever tree FJobs holds at the time.
    return gerenciadorFromIdentifier(FJobs->GetTEF(enterprise).FGP);
}

dataplatform::TJobs THandleTEF::GetConfig()
{
    dataplatform::TJobRequest job;
    job.FHost = ServiceHost;
    job.FPort = ServicePort;
    job.Module().FName = "tef";
    job.Module().FProc = "Config";
    // The read timeout is shared with the data module's query jobs.
    job.ReadTimeOut = TdmPrincipalServices::QueryReadTimeOutMs;
    // The reply carries the stores' certificate and mail passwords: it goes straight into the
    // tree and is never kept, logged or quoted as text.
    return dataplatform::TJobs::FromReply(job.Execute());
}

void THandleTEF::PrepareTEFConp(const std::string &Enterprise)
{
    // Resets the index so that the first approved payment after preparing reads pending response
    // 0. GetConfig runs before the assignment, so a failed fetch raises and keeps the previous
    // tree.
    FIndiceTransacaoTef = -1;
    FJobs = std::make_unique<dataplatform::TJobs>(GetConfig());

    TEFDriver &tef = *FCompTEF;
    // The lambdas capture this; the driver is owned through FCompTEF and is destroyed with this
    // object.
    tef.OnComandaECF = [this](TEFOperacaoECF op, const std::string &resp, int &ret) {
        ComandaECF(op, resp, ret);
    };
    tef.OnComandaECFAbreVinculado = [this](int &ret) { ComandaECFAbreVinculado(ret); };
    tef.OnComandaECFImprimeVia = [this](TEFTipoRelatorio tipo, int via,
                                        const std::vector<std::string> &imagem,
                                        int &ret) { ComandaECFImprimeVia(tipo, via, imagem, ret); };
    tef.OnComandaECFSubtotaliza = [this](int &ret) { ComandaECFSubtotaliza(ret); };
    tef.OnExibeMsg = [this](TEFOperacaoMensagem op, const std::string &msg, int &result) {
        ExibeMsg(op, msg, result);
    };
    tef.OnInfoECF = [this](TEFInfoECF op, std::string &ret) { InfoECF(op, ret); };
    tef.OnAguardaResp = [this](const std::string &arquivo, int timeOut, bool &interromper) {
        AguardaResp(arquivo, timeOut, interromper);
    };
    tef.OnExibeMenu = [this](const std::string &titulo, const std::vector<std::string> &opcoes, int &item) {
        CliSiTefExibeMenu(titulo, opcoes, item);
    };
    tef.OnObtemCampo = [this](const std::string &titulo, std::string &resposta) {
        CliSiTefObtemCampo(titulo, resposta);
    };

    const dataplatform::TTEF &store = FJobs->GetTEF(Enterprise);
    // Keeping the cupom open is what leaves approved transactions pending for Payment to read and
    // confirm.
    tef.AutoFinalizarCupom = false;
    tef.CHQEmGerencial = true;
    tef.AutoAtivarGP = store.FGPAuto;
    tef.MultiplosCartoes = store.FMultiCards;
    tef.EsperaSleep = store.FWaitSleep;
    tef.EsperaSTS = store.FSTS;

    // A failure in either step is reported through OnResponse and not raised; if Inicializar
    // threw, Tag stays unset and EndTEF does nothing.
    try {
        InitTEF(Enterprise);
        tef.AtivarGP(gerenciador(Enterprise));
        response("Gerenciador Padrão Ativado");
    } catch (const std::exception &e) {
        response(e.what());
    }
}

void THandleTEF::InitTEF(const std::string &Enterprise)
{
    FCompTEF->Inicializar(gerenciador(Enterprise));
    response("Inicializar");
    // Tag 1 marks the manager as initialised; EndTEF checks it.
    FCompTEF->Tag = 1;
}

void THandleTEF::EndTEF(const std::string &Enterprise)
{
    // Makes EndTEF a no-op unless InitTEF succeeded, and a second call a no-op because Tag goes
    // back to 0.
    if (FCompTEF->Tag != 1)
        return;
    FCompTEF->DesInicializar(gerenciador(Enterprise));
    response("Finalizado");
    FCompTEF->Tag = 0;
}

void THandleTEF::Administration(const std::string &Enterprise)
{
    // Each call refetches the configuration and rebinds everything before opening the
    // administrative menu.
    PrepareTEFConp(Enterprise);
    FCompTEF->ADM(gerenciador(Enterprise));
    response("Administrativo TEF");
}

TAutorization THandleTEF::Payment(double Value, const std::string &Enterprise, const std::string &Band,
                                  int Cupom)
{
    TAutorization result;
    // Kept for InfoECF, which the driver asks for the subtotal during CRT.
    FValue = Value;
    if (!FCompTEF->Inicializado(gerenciador(Enterprise)))
        throw platform::Exception(NaoInicializado);

    std::string nsu;
    std::string rede;
    int parcelas = 0;
    if (FCompTEF->CRT(Value, Band, Cupom, 0)) {
        // Counts approved payments since the last PrepareTEFConp: the second approval reads
        // pendentes[1].
        ++FIndiceTransacaoTef;
        // The cupom is not finalised automatically, so the approved transaction waits among the
        // pending ones until it is confirmed below.
        const std::vector<TEFResposta> pendentes = FCompTEF->RespostasPendentes();
        // An index outside the pending list raises after it has already been incremented.
        if (FIndiceTransacaoTef < 0 || static_cast<std::size_t>(FIndiceTransacaoTef) >= pendentes.size())
            throw platform::Exception("TEF: a transação aprovada não está entre as pendentes.");
        const TEFResposta &resposta = pendentes[static_cast<std::size_t>(FIndiceTransacaoTef)];
        nsu = resposta.NSU;
        rede = resposta.Rede;
        parcelas = resposta.QtdParcelas;
        response("Pagamento [Cartao:" + platform::formatFloat(Value, "###,###,##0.00") + "][NSU:" + nsu +
                 "][Rede:" + rede + "]");
        result.Success = true;
    } else {
        response("Transação Negada");
        result.Success = false;
    }

    // Filled for both outcomes; a denial gives an empty Code and Rede and Parcela 0. CorporateCode
    // comes from the first issuer, or is empty when the store lists none.
    const dataplatform::TTEF &store = FJobs->GetTEF(Enterprise);
    result.CorporateCode = store.FIssuer.empty() ? std::string() : store.FIssuer.front().FCorporateCode;
    result.Code = nsu;
    result.Rede = rede;
    result.Parcela = parcelas;

    // Only an approved transaction is confirmed.
    if (result.Success)
        ConfirmTransation();
    return result;
}

void THandleTEF::ConfirmTransation()
{
    FCompTEF->ConfirmarTransacoesPendentes();
}

void THandleTEF::PrintTransation()
{
    FCompTEF->ImprimirTransacoesPendentes();
}

void THandleTEF::ComandaECF(TEFOperacaoECF Operacao, const std::string &, int &RetornoECF)
{
    try {
        switch (Operacao) {
        case TEFOperacaoECF::AbreGerencial:
            response("Abre Gerencial");
            break;
        case TEFOperacaoECF::PulaLinhas:
            response("PulaLinhas");
            pause(200);
            break;
        case TEFOperacaoECF::SubTotaliza:
            response("Sub Totaliza");
            break;
        case TEFOperacaoECF::ImprimePagamentos:
            response("ImprimePagamentos");
            break;
        case TEFOperacaoECF::Outra:
            break;
        }
        // Every listed operation reports success; PulaLinhas first waits 200 ms.
        RetornoECF = 1;
    } catch (...) {
        // The integration reads 0 as "the fiscal printer failed" and undoes the transaction.
        RetornoECF = 0;
    }
}

void THandleTEF::ComandaECFAbreVinculado(int &RetornoECF)
{
    RetornoECF = 1;
}

void THandleTEF::ComandaECFImprimeVia(TEFTipoRelatorio TipoRelatorio, int,
                                      const std::vector<std::string> &ImagemComprovante, int &RetornoECF)
{
    try {
        // The receipt type picks the prefix and the via number is ignored: a management report
        // with lines {"X"} gives "GERENCIAL:X\r\n".
        response((TipoRelatorio == TEFTipoRelatorio::Gerencial ? "GERENCIAL:" : "VINCULADO:") +
                 receiptText(ImagemComprovante));
        RetornoECF = 1;
    } catch (...) {
        RetornoECF = 0;
    }
}

void THandleTEF::ComandaECFSubtotaliza(int &RetornoECF)
{
    RetornoECF = 1;
}

void THandleTEF::ExibeMsg(TEFOperacaoMensagem Operacao, const std::string &Mensagem, int &AModalResult)
{
    switch (Operacao) {
    case TEFOperacaoMensagem::Mensagem:
        messageBoxes().show(MessageBoxes::Icon::Information, "Informação", Mensagem);
        // AModalResult is set only for the two dialog cases; the display cases leave it as the
        // driver passed it.
        AModalResult = mrOk;
        break;
    case TEFOperacaoMensagem::PerguntaSimNao:
        AModalResult = messageBoxes().question(Mensagem) ? mrYes : mrNo;
        break;
    case TEFOperacaoMensagem::ExibirMsgOperador:
    case TEFOperacaoMensagem::RemoverMsgOperador:
        messageOp(Mensagem);
        break;
    case TEFOperacaoMensagem::ExibirMsgCliente:
    case TEFOperacaoMensagem::RemoverMsgCliente:
        if (OnMessageCli)
            OnMessageCli(*this, Mensagem);
        break;
    case TEFOperacaoMensagem::DestaqueVia: {
        messageOp(Mensagem);
        constexpr int total = 3000;
        constexpr int step = 200;
        // Counts down 3000 ms in 15 steps of 200 ms, showing whole seconds rounded up: elapsed 0
        // shows 3, 1000 shows 2, 2200 shows 1. The last line restores the bare message.
        for (int elapsed = 0; elapsed < total; elapsed += step) {
            const int secondsLeft = (total - elapsed + 999) / 1000;
            messageOp(Mensagem + " " + std::to_string(secondsLeft));
            processMessages();
            pause(step);
        }
        messageOp(Mensagem);
        break;
    }
    }
    // Runs after every operation, so a shown or removed message is painted before control returns
    // to the driver.
    processMessages();
}

void THandleTEF::InfoECF(TEFInfoECF Operacao, std::string &RetornoECF)
{
    switch (Operacao) {
    case TEFInfoECF::SubTotal:
        // The subtotal is the payment value rounded to two decimals.
        RetornoECF = platform::formatFloatGeneral(platform::roundDecimal(FValue, 2));
        break;
    case TEFInfoECF::EstadoECF:
        // The state and the total to pay are fixed answers; an operation not listed leaves
        // RetornoECF untouched.
        RetornoECF = "P";
        break;
    case TEFInfoECF::TotalAPagar:
        RetornoECF = "0";
        break;
    }
}

void THandleTEF::AguardaResp(const std::string &, int, bool &)
{
    // Only reports the wait; the file, timeout and Interromper are left as passed.
    response("Aguardar Resposta");
}

// Both leave their output arguments as the driver passed them.
void THandleTEF::CliSiTefExibeMenu(const std::string &, const std::vector<std::string> &, int &) {}

void THandleTEF::CliSiTefObtemCampo(const std::string &, std::string &) {}

} // namespace app
