// The sale window's side of the emission: its page and buttons, and the sale as its tables hold
// it. What is sent, recorded and decided is SaleEmission's.

#include "app/TFormPrincipal.h"

#include "app/ErrorGuard.h"
#include "app/PrintRequest.h"
#include "app/emission/SaleAmounts.h"
#include "app/TdmPrincipalServices.h"
#include "app/WaitCursor.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfConversao.h"
#include "platform/Text.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace app
{

namespace
{

constexpr const char *kDinheiro = "DINHEIRO";
constexpr const char *kTefIntegrado = "INTEGRADO";
// The band over an interrupted sale's goods put back on the screen: a sale in progress.
constexpr const char *kVendaAberta = "VENDA EM ABERTO";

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
    FVigia = new QTimer(this);
    FVigia->setInterval(SaleEmission::WatchIntervalMs);
    connect(FVigia, &QTimer::timeout, this, [this] { vigiarDesistidas(); });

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
    // "Cancelar" does nothing while the sale may still be sent; once its NFC-e is authorised it is
    // the page's way out, as Esc and F4 are.
    connect(Button3, &QPushButton::clicked, this, guarded([this] { LiberaVendaAutorizada(); }));
}

void TFormPrincipal::IniciarEmissao()
{
    if (m_emission.start()) {
        EmitirNFCe();
        return;
    }
    // The sale waits on the payment page, where Enter asks for its emission again.
    if (FStatus == ssRecebendo && pPrincipal->currentIndex() == pgPagamento) {
        eValor->setFocus();
        eValor->selectAll();
    }
}

void TFormPrincipal::EmitirNFCe()
{
    m_emission.run();
}

void TFormPrincipal::AtualizaPedido(const std::string &FPedido)
{
    m_emission.updateOrder(FPedido, FNCupom);
}

void TFormPrincipal::btImprimirClick()
{
    printRequest().Imprimir(FChave, "DANFE");
    if (!FAutorizada)
        return;
    // Printed: the authorised sale is done, and the till is free as after any print, with the next
    // interrupted sale back on it. A print that fails raised above and leaves the page as it was.
    closed();
    m_emission.screenFree();
}

void TFormPrincipal::btNovamenteClick()
{
    EmitirNFCe();
}

// --- What the emission asks of the window -----------------------------------------------------

const dataplatform::TDFeIssuer *TFormPrincipal::issuer() const
{
    return FEmitente.get();
}

void TFormPrincipal::tell(const std::string &text)
{
    m_dm.Aviso(text);
}

bool TFormPrincipal::ask(const std::string &question, bool yesByDefault)
{
    return m_dm.Confirma(question, yesByDefault ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No);
}

void TFormPrincipal::runStarted()
{
    ShowPage(pgEmissaoDFe);
    FStatus = ssEmitindo;
    FAutorizada = false;
    btNovamente->setEnabled(true);
    btImprimir->setEnabled(false);
}

std::string TFormPrincipal::bandText() const
{
    return eDisplay->text().toStdString();
}

void TFormPrincipal::showText(const std::string &text)
{
    eDisplay->setText(QString::fromStdString(text));
    // The service calls that follow block the window: paint the band now so that the cashier
    // sees what the window is waiting for.
    eDisplay->repaint();
}

SaleJob TFormPrincipal::saleJob()
{
    SaleJob job;
    job.products = produtosDaVenda(tbVenda);
    job.customer = clienteDaVenda(*FCliente);
    job.payments = pagamentosDaVenda(tbPagamentos, m_dm.FTEF);
    job.observation = eObs->text().toStdString();
    job.orders = FPedidos;
    job.seller = FVendedor;
    job.sellerName = lbVendedor->text().toStdString();
    job.customerId = FCliente->FID;
    return job;
}

void TFormPrincipal::restoreSale(const SaleJob &job, bool emitting)
{
    FOpen = true;
    ClearFields();
    FOpen = false;
    // The rows as the job carried them: the amounts the job sent are the ones its NFC-e holds.
    platform::Currency total;
    for (const dataplatform::TDFeProduct &p : job.products) {
        const platform::Currency preco = toCurrency(p.FPrice);
        const platform::Currency item = multiplyCurrency(preco, p.FAmmount);
        tbVenda.Append();
        tbVenda.FieldByName("Item").SetAsInteger(tbVenda.RecordCount() + 1);
        tbVenda.FieldByName("Codigo").SetAsInteger(p.FId);
        tbVenda.FieldByName("Descricao").SetAsString(p.FName);
        tbVenda.FieldByName("Unidade").SetAsString(p.FUnity);
        tbVenda.FieldByName("Quantidade").SetAsInteger(p.FAmmount);
        tbVenda.FieldByName("Preco").SetAsCurrency(preco);
        tbVenda.FieldByName("TotalItem").SetAsCurrency(item);
        tbVenda.FieldByName("Serie").SetAsString("N");
        tbVenda.FieldByName("ean").SetAsString(p.FEAN);
        tbVenda.FieldByName("NCM").SetAsString(p.FNCM);
        tbVenda.FieldByName("CEST").SetAsString(p.FCEST);
        tbVenda.FieldByName("CFOP").SetAsInteger(platform::strToIntDef(p.FCFOP, 0));
        tbVenda.FieldByName("CST").SetAsString(p.FCST);
        tbVenda.FieldByName("ICMS").SetAsFloat(p.FICMS);
        tbVenda.FieldByName("Origem").SetAsInteger(p.FOrigin);
        tbVenda.Post();
        total = addCurrency(total, item);
    }
    FValorVenda = total.toDouble();
    eTotalCupom->setText(QString::fromStdString(formatAmount(FValorVenda)));
    FCliente = std::make_unique<dataplatform::TCustomer>();
    FCliente->FID = job.customerId;
    FCliente->FCPFCNPJ = job.customer.FCorporateCode;
    FCliente->FName = job.customer.FName;
    if (!FCliente->FCPFCNPJ.empty()) {
        lbCliente->setText(QString::fromStdString(FCliente->FCPFCNPJ + " - " + FCliente->FName));
        // The customer page (F3) shows the customer the sale has.
        eCliCPF->setText(QString::fromStdString(FCliente->FCPFCNPJ));
        eCliNome->setText(QString::fromStdString(FCliente->FName));
    }
    FVendedor = job.seller;
    lbVendedor->setText(QString::fromStdString(job.sellerName));
    eObs->setText(QString::fromStdString(job.observation));
    FPedidos = job.orders;
    FSaldo = FValorVenda;
    if (!emitting) {
        // An open sale: its payments are taken again when it is emitted.
        FStatus = ssVenda;
        ShowPage(pgVenda);
        eDisplay->setText(QString::fromUtf8(kVendaAberta));
        return;
    }
    // The payments as sent: the sale waits on its number with what the customer paid.
    for (const dataplatform::TPaymentForm &p : job.payments) {
        const bool cash = p.FPayment == fiscal::fpDinheiro;
        tbPagamentos.Append();
        tbPagamentos.FieldByName("id").SetAsInteger(tbPagamentos.RecordCount() + 1);
        tbPagamentos.FieldByName("Nome").SetAsString(cash                                   ? kDinheiro
                                                     : p.FPayment == fiscal::fpCartaoDebito ? "CARTÃO DE DÉBITO"
                                                                                             : "CARTÃO DE CRÉDITO");
        tbPagamentos.FieldByName("Valor").SetAsFloat(p.FValue);
        tbPagamentos.FieldByName("Autorizacao").SetAsString(p.FAut);
        tbPagamentos.FieldByName("Rede").SetAsString(p.FCNPJ);
        tbPagamentos.FieldByName("NumeroNFCE").SetAsInteger(0);
        tbPagamentos.FieldByName("tpPagamento").SetAsString(fiscal::FormaPagamentoToStr(p.FPayment));
        tbPagamentos.FieldByName("tBandeira").SetAsString(cash ? "99" : fiscal::BandeiraCartaoToStr(p.FBand));
        tbPagamentos.Post();
        FValorRecebido = addAmounts(FValorRecebido, p.FValue);
    }
    FSaldo = subtractAmounts(FValorVenda, FValorRecebido);
}

void TFormPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FInterrompidasAcertadas)
        return;
    FInterrompidasAcertadas = true;
    // After the show, so that the boxes and the sale put back appear over the window.
    FVigia->start();
    QTimer::singleShot(0, this, guarded([this] { m_emission.settleAtStart(); }));
}

void TFormPrincipal::SetWatchInterval(int ms)
{
    FVigia->setInterval(ms);
}

void TFormPrincipal::vigiarDesistidas()
{
    // Only a free till, with nothing open over the window: a lookup never runs inside a box or
    // a dialog, nor in the middle of a sale. A shop with a queue keeps the till busy at most ticks;
    // the watch then runs in the first free moment (ClearFields).
    if (FStatus != ssLivre || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        !isVisible()) {
        FVigiaPendente = true;
        return;
    }
    FVigiaPendente = false;
    FVigia->stop();
    guard([this] { m_emission.watchWhileFree(); });
    FVigia->start();
}

void TFormPrincipal::busy(const std::function<void()> &call)
{
    waitFor(call);
}

void TFormPrincipal::authorised()
{
    FAutorizada = true;
    btNovamente->setEnabled(false);
    btImprimir->setEnabled(true);
}

void TFormPrincipal::print(const std::string &key)
{
    printRequest().Imprimir(key, "DANFE");
}

void TFormPrincipal::closed()
{
    FOpen = true;
    ShowPage(pgVenda);
    ClearFields();
}

void TFormPrincipal::stopped(StopReason)
{
}

} // namespace app
