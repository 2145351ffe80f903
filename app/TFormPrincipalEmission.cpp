// The sale window's emission page: the covered sale goes out as an NFC-e job, and the window
// acts on the service's answer.

#include "app/TFormPrincipal.h"

#include "app/ErrorGuard.h"
#include "app/PrintRequest.h"
#include "app/TdmPrincipalServices.h"
#include "app/WaitCursor.h"
#include "dataplatform/JsonText.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfConversao.h"
#include "platform/Http.h"
#include "platform/Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace app
{

namespace
{

constexpr const char *kDinheiro = "DINHEIRO";
constexpr const char *kTefIntegrado = "INTEGRADO";
constexpr const char *kErroNumero = "Erro ao atualizar número de NFC-e no banco de dados";

constexpr std::int32_t kAutorizada = 100;
constexpr std::int32_t kFalhaDoEnvio = -1;

// The service already holds an NFC-e with this number: authorised (204) or cancelled (218).
bool numeroIndisponivel(std::int32_t stat)
{
    return stat == 204 || stat == 218;
}

std::string number(std::int32_t n)
{
    return std::to_string(n);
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

void TFormPrincipal::EmitirNFCe()
{
    // Only the first run of a sale comes from the payment page; the later ones ("Tentar
    // Novamente") find the sale already emitting.
    if (FStatus != ssEmitindo)
        FEmissaoIncerta = false;

    for (int numeros = 1;; ++numeros) {
        ShowPage(pgEmissaoDFe);
        FStatus = ssEmitindo;
        showEmissionText("EMITINDO NFC-e " + number(FNCupom));
        btNovamente->setEnabled(true);
        btImprimir->setEnabled(false);

        const std::vector<dataplatform::TDFeProduct> produtos = produtosDaVenda(tbVenda);
        const dataplatform::TDFeCustomer cliente = clienteDaVenda(*FCliente);
        const std::vector<dataplatform::TPaymentForm> pagamentos = pagamentosDaVenda(tbPagamentos, m_dm.FTEF);
        const dataplatform::TDFeBasicResponse reply = waitFor([&] {
            return m_dm.CriarDFe(FNCupom, *FEmitente, &cliente, produtos, pagamentos,
                                 eObs->text().toStdString());
        });

        if (reply.FStat == kAutorizada) {
            emissionAuthorised(reply.FKey);
            return;
        }
        // Without an answer the service may still have authorised this sale under the number
        // sent; from then on a number found taken may be this very sale's NFC-e, and moving on
        // to the next number could issue a second one. The cashier checks the NFC-e list first.
        if (reply.FStat == kFalhaDoEnvio)
            FEmissaoIncerta = true;
        if (!numeroIndisponivel(reply.FStat) || FEmissaoIncerta || numeros >= MaxNumerosPorEmissao) {
            emissionRefused(reply.FStat, reply.FMotive);
            return;
        }
        showEmissionText("NFC-e " + number(FNCupom) + " NÃO DISPONÍVEL! TENTANDO PRÓXIMO NÚMERO!");
        ++FNCupom;
    }
}

void TFormPrincipal::emissionRefused(std::int32_t stat, const std::string &motive)
{
    m_dm.Aviso("Não foi possível emitir a NFC-e " + number(FNCupom) + ".\rMotivo: " + number(stat) + " - " +
               motive);
}

void TFormPrincipal::emissionAuthorised(const std::string &key)
{
    showEmissionText("NFC-e " + number(FNCupom) + "   AUTORIZADA");
    btNovamente->setEnabled(false);
    btImprimir->setEnabled(true);

    // The issuer's counter: GetNumero left its settings record in rvDFeConfig. Without one there
    // is no record to update, and the next emission's number retry absorbs the stale counter.
    bool atualizado = false;
    if (!m_dm.rvDFeConfig.IsEmpty() && m_dm.rvDFeConfig.FieldByName("id").AsInteger() != 0) {
        try {
            atualizado = m_dm.AtualizarNumero(FNCupom, m_dm.rvDFeConfig.FieldByName("id").AsInteger());
        } catch (const std::exception &e) {
            m_dm.Aviso(e.what());
        }
    }
    if (!atualizado)
        m_dm.Aviso(kErroNumero);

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
    dataplatform::Json record = dataplatform::Json::object();
    record["dfe"] = FNCupom;
    dataplatform::Json body = dataplatform::Json::object();
    body["message"] = "Patch";
    body["data"] = dataplatform::Json::array({std::move(record)});
    const std::string route = "standard/" + platform::percentEncode(platform::asciiLower(m_dm.FEnterprise)) +
                              "/pedidosmestre/" + platform::percentEncode(FPedido);
    // Each order stands on its own: one that fails is reported and the next is still updated.
    try {
        dataplatform::TDB &db = m_dm.dataClient();
        bool result = false;
        const dataplatform::Json reply = db.Patch(route, dataplatform::jsonText(body), result);
        if (!result)
            m_dm.Aviso(m_dm.failureText(reply));
    } catch (const std::exception &e) {
        m_dm.Aviso(e.what());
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
