// The sale window's side of the emission: its page and buttons, and the sale as its tables hold
// it. What is sent, recorded and decided is SaleEmission's.

#include "app/TFormPrincipal.h"

#include "app/ErrorGuard.h"
#include "app/PrintRequest.h"
#include "app/TdmPrincipalServices.h"
#include "app/WaitCursor.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfConversao.h"
#include "platform/Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace app
{

namespace
{

constexpr const char *kDinheiro = "DINHEIRO";
constexpr const char *kTefIntegrado = "INTEGRADO";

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
    // "Cancelar" does nothing while the sale may still be sent; once its NFC-e is authorised it is
    // the page's way out, as Esc and F4 are.
    connect(Button3, &QPushButton::clicked, this, guarded([this] { LiberaVendaAutorizada(); }));
}

void TFormPrincipal::IniciarEmissao()
{
    if (m_emission.start())
        EmitirNFCe();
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

void TFormPrincipal::runStarted()
{
    ShowPage(pgEmissaoDFe);
    FStatus = ssEmitindo;
    FAutorizada = false;
    btNovamente->setEnabled(true);
    btImprimir->setEnabled(false);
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
    return job;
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
