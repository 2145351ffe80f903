// The sale window's emission page: the covered sale goes out as an NFC-e job, and the window
// acts on the service's answer.

#include "app/TFormPrincipal.h"

#include "app/ErrorGuard.h"
#include "app/PrintRequest.h"
#include "app/SaleAmounts.h"
#include "app/TdmPrincipalServices.h"
#include "app/UsedNumbers.h"
#include "app/WaitCursor.h"
#include "dataplatform/JsonText.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfConversao.h"
#include "platform/DateFormat.h"
#include "platform/Http.h"
#include "platform/Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <utility>

namespace app
{

namespace
{

constexpr const char *kDinheiro = "DINHEIRO";
constexpr const char *kTefIntegrado = "INTEGRADO";
constexpr const char *kErroNumero = "Erro ao atualizar número de NFC-e no banco de dados";

constexpr const char *kSemNumero =
    "Não foi possível obter o número da NFC-e: o serviço de dados não respondeu.";

constexpr const char *kSemEmitente =
    "Não foi possível emitir a NFC-e: os dados do emitente não foram carregados. Verifique a conexão com o "
    "serviço de dados e a cópia off-line \"Emitente.dat\".";

constexpr std::int32_t kAutorizada = 100;

// The service already holds an NFC-e with this number: authorised (204) or cancelled (218).
bool numeroIndisponivel(std::int32_t stat)
{
    return stat == 204 || stat == 218;
}

std::string number(std::int32_t n)
{
    return std::to_string(n);
}

// The series written in an access key (its digits 23 to 25); 0 when the key has no such digits.
std::int32_t serieDaChave(const std::string &key)
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(key);
    if (digits.size() != 44)
        return 0;
    std::int32_t serie = 0;
    std::from_chars(digits.data() + 22, digits.data() + 25, serie);
    return serie;
}

std::string text(platform::MemTable &table, const char *field)
{
    return table.FieldByName(field).AsString();
}

// One job item per row of the sale, in row order. The item total is the service's to work out.
std::vector<dataplatform::TDFeProduct> produtosDaVenda(platform::MemTable &tbVenda)
{
    std::vector<dataplatform::TDFeProduct> produtos;
    for (tbVenda.First(); !tbVenda.Eof(); tbVenda.Next()) {
        dataplatform::TDFeProduct p;
        p.FId = tbVenda.FieldByName("Codigo").AsInteger();
        p.FEAN = text(tbVenda, "ean");
        p.FName = text(tbVenda, "Descricao");
        // The serial number of the unit sold travels in the item's description.
        if (platform::asciiUpper(text(tbVenda, "Serie")) == "S")
            p.FName += "NS: " + text(tbVenda, "NumeroSerie");
        p.FNCM = text(tbVenda, "NCM");
        p.FCFOP = text(tbVenda, "CFOP");
        p.FUnity = text(tbVenda, "Unidade");
        p.FAmmount = tbVenda.FieldByName("Quantidade").AsInteger();
        p.FPrice = tbVenda.FieldByName("Preco").AsFloat();
        p.FCEST = text(tbVenda, "CEST");
        p.FCST = text(tbVenda, "CST");
        p.FICMS = tbVenda.FieldByName("ICMS").AsFloat();
        p.FOrigin = tbVenda.FieldByName("Origem").AsInteger();
        produtos.push_back(std::move(p));
    }
    return produtos;
}

// The recipient: the sale's customer by document and name only; both empty without one. The
// document goes out as its digits, however the cashier typed it.
dataplatform::TDFeCustomer clienteDaVenda(const dataplatform::TCustomer &cliente)
{
    dataplatform::TDFeCustomer c;
    c.FCorporateCode = fiscal::FisUtil::OnlyNumber(cliente.FCPFCNPJ);
    c.FName = cliente.FName;
    return c;
}

// One job payment per row of the payment table, in row order. Cash carries no card details.
std::vector<dataplatform::TPaymentForm> pagamentosDaVenda(platform::MemTable &tbPagamentos,
                                                          const std::string &tef)
{
    std::vector<dataplatform::TPaymentForm> pagamentos;
    for (tbPagamentos.First(); !tbPagamentos.Eof(); tbPagamentos.Next()) {
        dataplatform::TPaymentForm p;
        bool ok = false;
        p.FPayment = fiscal::StrToFormaPagamento(ok, text(tbPagamentos, "tpPagamento"));
        if (text(tbPagamentos, "Nome") != kDinheiro) {
            p.FInt = tef == kTefIntegrado ? fiscal::tiPagIntegrado : fiscal::tiPagNaoIntegrado;
            p.FCNPJ = text(tbPagamentos, "Rede");
            // A brand the fiscal table does not know is declared as another brand, never as
            // the table's first one.
            p.FBand = fiscal::StrToBandeiraCartao(ok, text(tbPagamentos, "tBandeira"));
            if (!ok)
                p.FBand = fiscal::bcOutros;
            p.FAut = text(tbPagamentos, "Autorizacao");
        }
        p.FValue = tbPagamentos.FieldByName("Valor").AsFloat();
        pagamentos.push_back(std::move(p));
    }
    return pagamentos;
}

} // namespace

PrintRequest &TFormPrincipal::printRequest()
{
    return FImpressao ? *FImpressao : m_print;
}

void TFormPrincipal::buildEmissionPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    btImprimir = new QPushButton(QStringLiteral("Imprimir"));
    btImprimir->setEnabled(false);
    Button3 = new QPushButton(QStringLiteral("Cancelar"));
    btNovamente = new QPushButton(QStringLiteral("Tentar Novamente"));
    for (QPushButton *button : {btImprimir, Button3, btNovamente}) {
        button->setMinimumHeight(48);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    connect(btImprimir, &QPushButton::clicked, this, guarded([this] { btImprimirClick(); }));
    connect(btNovamente, &QPushButton::clicked, this, guarded([this] { btNovamenteClick(); }));
}

void TFormPrincipal::showEmissionText(const std::string &text)
{
    eDisplay->setText(QString::fromStdString(text));
    // The service calls that follow block the window: paint the band now so that the cashier
    // sees what the window is waiting for.
    eDisplay->repaint();
}

void TFormPrincipal::IniciarEmissao()
{
    FSemNumero = true;
    if (!FEmitente || fiscal::FisUtil::OnlyNumber(FEmitente->FCorporateCode).empty()) {
        // No number and no job can belong to an issuer the till does not know.
        m_dm.Aviso(kSemEmitente);
        return;
    }
    if (!conferirInterrompidas())
        return;
    FNCupom = waitFor([this] { return m_dm.GetNumero(FEmitente->FCorporateCode); });
    FSemNumero = FNCupom <= 0;
    if (FSemNumero) {
        FNCupom = 0;
        m_dm.Aviso(m_dm.SemNumeroMotivo().empty() ? std::string(kSemNumero) : m_dm.SemNumeroMotivo());
        return;
    }
    EmitirNFCe();
}

void TFormPrincipal::EmitirNFCe()
{
    // Only the first run of a sale comes from the payment page; the later ones ("Tentar
    // Novamente") find the sale already emitting.
    if (FStatus != ssEmitindo) {
        FEmissaoIncerta = false;
        FTentativasIncertas.clear();
        FNumeroTomado = false;
        marcarInterrompida();
    } else if (FNumeroTomado) {
        // The last run stopped at the bound on a number known to be used.
        ++FNCupom;
    }
    FNumeroTomado = false;

    using Outcome = EmissionReply::Outcome;
    const std::string cnpj = FEmitente->FCorporateCode;
    JobOutcome outcome = JobOutcome::NotSent;
    EmissionReply reply;
    int numeros = 1;
    for (;;) {
        ShowPage(pgEmissaoDFe);
        FStatus = ssEmitindo;
        NFCeLookup lista;
        if (needsList(outcome, FEmissaoIncerta))
            lista = conferirNumero();
        const Reconciliation r = reconcile(outcome, FEmissaoIncerta, lista.answer);
        switch (r.decision) {
        case Decision::FinishAuthorised:
            if (outcome == JobOutcome::Authorised) {
                FEmissaoIncerta = false;
                m_dm.LembrarNumero(cnpj, FNCupom, serieDaChave(reply.FKey));
                esquecerEnvio(FNCupom);
                emissionAuthorised(reply.FKey);
            } else {
                encontradaAutorizada(lista.key);
            }
            return;
        case Decision::MoveToNext:
            FEmissaoIncerta = false;
            FTentativasIncertas.clear();
            m_dm.LembrarNumero(cnpj, FNCupom);
            esquecerEnvio(FNCupom);
            if (outcome == JobOutcome::NumberTaken && numeros >= MaxNumerosPorEmissao) {
                FNumeroTomado = true;
                emissionRefused(reply.FStat, reply.FMotive);
                return;
            }
            showEmissionText("NFC-e " + number(FNCupom) + " NÃO DISPONÍVEL! TENTANDO PRÓXIMO NÚMERO!");
            ++FNCupom;
            marcarInterrompida();
            if (outcome == JobOutcome::NumberTaken)
                ++numeros;
            outcome = JobOutcome::NotSent;
            continue;
        case Decision::StopAndTell:
            // A definite answer settles the number, unless an earlier job of it may still have
            // been authorised.
            if (!FEmissaoIncerta && (outcome == JobOutcome::Refused || outcome == JobOutcome::NotDelivered))
                esquecerEnvio(FNCupom);
            emissionStopped(r.reason, reply, lista.error);
            return;
        case Decision::SendSame:
            break;
        }

        showEmissionText("EMITINDO NFC-e " + number(FNCupom));
        btNovamente->setEnabled(true);
        btImprimir->setEnabled(false);

        const std::vector<dataplatform::TDFeProduct> produtos = produtosDaVenda(tbVenda);
        const dataplatform::TDFeCustomer cliente = clienteDaVenda(*FCliente);
        const std::vector<dataplatform::TPaymentForm> pagamentos = pagamentosDaVenda(tbPagamentos, m_dm.FTEF);
        const dataplatform::TDFeParam param =
            m_dm.ParametroDFe(FNCupom, *FEmitente, &cliente, produtos, pagamentos, eObs->text().toStdString());
        const platform::TDateTime enviadaEm = FRelogio();
        if (!lembrarEnvio(param, enviadaEm))
            return;
        reply = waitFor([&] { return m_dm.EnviarDFe(param); });

        if (reply.outcome == Outcome::Unknown) {
            // The service may have authorised this sale under FNCupom: nothing is sent again, for
            // this number or the next, before its list says what became of it.
            FEmissaoIncerta = true;
            FTentativasIncertas.push_back(enviadaEm);
            outcome = JobOutcome::Unknown;
        } else if (reply.outcome == Outcome::NotDelivered) {
            outcome = JobOutcome::NotDelivered;
        } else if (reply.FStat == kAutorizada) {
            outcome = JobOutcome::Authorised;
        } else if (numeroIndisponivel(reply.FStat)) {
            outcome = JobOutcome::NumberTaken;
        } else {
            outcome = JobOutcome::Refused;
        }
    }
}

NFCeLookup TFormPrincipal::conferirNumero()
{
    showEmissionText("CONSULTANDO NFC-e " + number(FNCupom));
    const dataplatform::TDFeCustomer cliente = clienteDaVenda(*FCliente);
    const SaleContent venda =
        saleContent(&cliente, produtosDaVenda(tbVenda), pagamentosDaVenda(tbPagamentos, m_dm.FTEF));
    NFCeLookup lista = waitFor([&] {
        return m_dm.ConferirNFCe(FEmitente->FCorporateCode, FNCupom, FTentativasIncertas, venda);
    });
    if (lista.answer == ListAnswer::OtherSale) {
        // Another sale's: perhaps the interrupted one's, whose cashier must hear of it.
        for (const Interrompida &i : FInterrompidas) {
            if (i.number != FNCupom)
                continue;
            const platform::TDateTime quando[] = {i.sentAt};
            const NFCeLookup dela =
                waitFor([&] { return m_dm.ConferirNFCe(FEmitente->FCorporateCode, i.number, quando, i.content); });
            if (dela.answer == ListAnswer::ThisSale)
                avisarInterrompida(i.number, dela, i.sentAt);
        }
    }
    return lista;
}

void TFormPrincipal::marcarInterrompida()
{
    for (const Interrompida &i : FInterrompidas) {
        if (i.number == FNCupom) {
            FEmissaoIncerta = true;
            FTentativasIncertas.push_back(i.sentAt);
        }
    }
}

void TFormPrincipal::avisarInterrompida(std::int32_t numero, const NFCeLookup &lista, platform::TDateTime sentAt)
{
    m_dm.Aviso("A NFC-e " + number(numero) + " (R$ " +
               formatAmount(static_cast<double>(lista.facts.totalCents) / 100) + ", emitida em " +
               platform::formatDateTime("dd/mm hh:nn", lista.facts.emitted ? lista.facts.emitted : sentAt) +
               ") de uma venda interrompida foi autorizada. Confira a lista de NFC-e (F7) para imprimi-la ou "
               "cancelá-la.");
}

void TFormPrincipal::encontradaAutorizada(const std::string &key)
{
    FEmissaoIncerta = false;
    FTentativasIncertas.clear();
    m_dm.LembrarNumero(FEmitente->FCorporateCode, FNCupom, serieDaChave(key));
    esquecerEnvio(FNCupom);
    emissionAuthorised(key, true);
}

void TFormPrincipal::emissionStopped(StopReason reason, const EmissionReply &reply, const std::string &error)
{
    switch (reason) {
    case StopReason::TakenNotListed:
        showEmissionText("EMITINDO NFC-e " + number(FNCupom));
        m_dm.Aviso("A NFC-e " + number(FNCupom) +
                   " consta como usada no serviço, mas ainda não aparece na lista de NFC-e: pode ser desta "
                   "venda. Aguarde e clique em Tentar Novamente, ou confira a lista (F7).");
        return;
    case StopReason::ListUnavailable:
        showEmissionText("EMITINDO NFC-e " + number(FNCupom));
        m_dm.Aviso("Não foi possível consultar a NFC-e " + number(FNCupom) +
                   " no serviço de documentos fiscais: a situação dela continua desconhecida e nada foi "
                   "enviado.\rMotivo: " +
                   error);
        return;
    case StopReason::None:
    case StopReason::Refused:
    case StopReason::NotDelivered:
    case StopReason::OutcomeUnknown:
        break;
    }
    emissionRefused(reply.FStat, reply.FMotive);
}

bool TFormPrincipal::lembrarEnvio(const dataplatform::TDFeParam &param, platform::TDateTime enviadaEm)
{
    UsedNumbers::PendingJob job;
    job.cnpj = FEmitente->FCorporateCode;
    job.number = FNCupom;
    job.sentAt = enviadaEm;
    try {
        job.param = param.ToJson();
        UsedNumbers().addPending(std::move(job));
    } catch (const std::exception &e) {
        // Unrecorded, a job whose answer were lost would be forgotten by a run that then ended.
        showEmissionText("EMITINDO NFC-e " + number(FNCupom));
        m_dm.Aviso("A NFC-e " + number(FNCupom) +
                   " não foi enviada: não foi possível registrar o envio no arquivo de números usados.\rMotivo: " +
                   e.what());
        return false;
    }
    return true;
}

void TFormPrincipal::esquecerEnvio(std::int32_t numero)
{
    try {
        UsedNumbers().clearPending(FEmitente->FCorporateCode, numero);
    } catch (const std::exception &e) {
        m_dm.Aviso(e.what());
    }
}

bool TFormPrincipal::conferirInterrompidas()
{
    const std::string cnpj = FEmitente->FCorporateCode;
    for (const UsedNumbers::PendingJob &job : UsedNumbers().interrupted(cnpj)) {
        SaleContent venda;
        try {
            venda = saleContent(job.param);
        } catch (const std::exception &) {
            // A record whose sale does not read is judged by no sale: only an absent number frees it.
            venda.items.push_back({-1, 0, 0});
        }
        const platform::TDateTime quando[] = {job.sentAt};
        const NFCeLookup lista =
            waitFor([&] { return m_dm.ConferirNFCe(cnpj, job.number, quando, venda); });
        switch (reconcile(JobOutcome::NotSent, true, lista.answer).decision) {
        case Decision::FinishAuthorised:
            m_dm.LembrarNumero(cnpj, job.number, serieDaChave(lista.key));
            esquecerEnvio(job.number);
            avisarInterrompida(job.number, lista, job.sentAt);
            return false;
        case Decision::MoveToNext:
            m_dm.LembrarNumero(cnpj, job.number);
            esquecerEnvio(job.number);
            break;
        case Decision::SendSame:
            esquecerEnvio(job.number);
            FInterrompidas.push_back({job.number, job.sentAt, venda});
            break;
        case Decision::StopAndTell:
            m_dm.Aviso("Não foi possível consultar a NFC-e " + number(job.number) +
                       " de uma venda interrompida no serviço de documentos fiscais: a emissão não foi "
                       "iniciada.\rMotivo: " +
                       lista.error);
            return false;
        }
    }
    return true;
}

bool TFormPrincipal::conferirAntesDeCancelar(std::string &question)
{
    if (!FEmissaoIncerta)
        return false;
    const NFCeLookup lista = conferirNumero();
    if (reconcile(JobOutcome::NotSent, true, lista.answer).decision == Decision::FinishAuthorised) {
        encontradaAutorizada(lista.key);
        return true;
    }
    if (cancelIsRisky(lista.answer)) {
        question = "A NFC-e " + number(FNCupom) +
                   " pode ter sido autorizada. Confira a lista de NFC-e (F7) antes de registrar a venda "
                   "novamente. Confirma o cancelamento da venda?";
    } else {
        // Another sale's NFC-e: nothing of this sale is at the service.
        FEmissaoIncerta = false;
        FTentativasIncertas.clear();
        m_dm.LembrarNumero(FEmitente->FCorporateCode, FNCupom);
        esquecerEnvio(FNCupom);
        ++FNCupom;
    }
    showEmissionText("EMITINDO NFC-e " + number(FNCupom));
    return false;
}

void TFormPrincipal::emissionRefused(std::int32_t stat, const std::string &motive)
{
    m_dm.Aviso("Não foi possível emitir a NFC-e " + number(FNCupom) + ".\rMotivo: " + number(stat) + " - " +
               motive);
}

void TFormPrincipal::emissionAuthorised(const std::string &key, bool alreadyAuthorised)
{
    showEmissionText("NFC-e " + number(FNCupom) + "   AUTORIZADA");
    btNovamente->setEnabled(false);
    btImprimir->setEnabled(true);
    if (alreadyAuthorised)
        m_dm.Aviso("A NFC-e " + number(FNCupom) + " já tinha sido autorizada para esta venda.");

    // The issuer's counter: GetNumero left its settings record in rvDFeConfig. Without one there
    // is no record to update, and the next emission's number retry absorbs the stale counter.
    bool atualizado = false;
    if (!m_dm.rvDFeConfig.IsEmpty() && m_dm.rvDFeConfig.FieldByName("id").AsInteger() != 0) {
        try {
            atualizado = waitFor([this] {
                return m_dm.AtualizarNumero(FNCupom, m_dm.rvDFeConfig.FieldByName("id").AsInteger());
            });
        } catch (const std::exception &e) {
            m_dm.Aviso(e.what());
        }
    }
    if (!atualizado)
        m_dm.Aviso(kErroNumero);

    // Orders an earlier close could not update go first, now that the service may answer again.
    waitFor([this] { m_dm.ReenviarPedidos(); });
    for (const std::string &pedido : FPedidos)
        AtualizaPedido(pedido);

    FChave = key;
    // A failing print raises from here: the NFC-e stays on the page with "Imprimir".
    printRequest().Imprimir(FChave, "DANFE");

    FOpen = true;
    ShowPage(pgVenda);
    ClearFields();
}

void TFormPrincipal::AtualizaPedido(const std::string &FPedido)
{
    // Each order stands on its own: one that fails is held for another try and the next is still
    // updated.
    std::string motivo;
    if (waitFor([&] { return m_dm.AtualizarPedido(FPedido, FNCupom, motivo); }))
        return;
    const std::string aberto = "O pedido " + FPedido + " continua em aberto no serviço de dados";
    try {
        UsedNumbers().holdOrder({platform::asciiLower(m_dm.FEnterprise), FPedido, FNCupom});
        m_dm.Aviso(motivo + "\r" + aberto + ": a NFC-e " + number(FNCupom) +
                   " será gravada nele quando o serviço responder.");
    } catch (const std::exception &e) {
        m_dm.Aviso(motivo + "\r" + aberto + " e não foi possível guardá-lo para enviar de novo: " + e.what());
    }
}

void TFormPrincipal::btImprimirClick()
{
    printRequest().Imprimir(FChave, "DANFE");
}

void TFormPrincipal::btNovamenteClick()
{
    EmitirNFCe();
}

} // namespace app
