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
    FNCupom = waitFor([this] { return m_dm.GetNumero(FEmitente->FCorporateCode); });
    FSemNumero = FNCupom <= 0;
    if (FSemNumero) {
        FNCupom = 0;
        m_dm.Aviso(kSemNumero);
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
        FNumeroTomado = false;
    } else if (FEmissaoIncerta) {
        ShowPage(pgEmissaoDFe);
        if (!resolverIncerteza())
            return;
    } else if (FNumeroTomado) {
        // The last run stopped at the bound on a number known to be used.
        ++FNCupom;
    }
    FNumeroTomado = false;

    using Outcome = EmissionReply::Outcome;
    for (int numeros = 1;; ++numeros) {
        ShowPage(pgEmissaoDFe);
        FStatus = ssEmitindo;
        showEmissionText("EMITINDO NFC-e " + number(FNCupom));
        btNovamente->setEnabled(true);
        btImprimir->setEnabled(false);

        const std::vector<dataplatform::TDFeProduct> produtos = produtosDaVenda(tbVenda);
        const dataplatform::TDFeCustomer cliente = clienteDaVenda(*FCliente);
        const std::vector<dataplatform::TPaymentForm> pagamentos = pagamentosDaVenda(tbPagamentos, m_dm.FTEF);
        const platform::TDateTime enviadaEm = FRelogio();
        const EmissionReply reply = waitFor([&] {
            return m_dm.CriarDFe(FNCupom, *FEmitente, &cliente, produtos, pagamentos,
                                 eObs->text().toStdString());
        });

        if (reply.outcome == Outcome::Unknown) {
            // The service may have authorised this sale under FNCupom: nothing is sent again, for
            // this number or the next, before its list says what became of it.
            if (!FEmissaoIncerta)
                FIncertaDesde = enviadaEm;
            FEmissaoIncerta = true;
            FIncertaEm = enviadaEm;
        }
        if (reply.outcome != Outcome::Answered) {
            emissionRefused(reply.FStat, reply.FMotive);
            return;
        }
        if (reply.FStat == kAutorizada) {
            FEmissaoIncerta = false;
            m_dm.LembrarNumero(FEmitente->FCorporateCode, FNCupom, serieDaChave(reply.FKey));
            emissionAuthorised(reply.FKey);
            return;
        }
        if (!numeroIndisponivel(reply.FStat)) {
            emissionRefused(reply.FStat, reply.FMotive);
            return;
        }
        m_dm.LembrarNumero(FEmitente->FCorporateCode, FNCupom);
        if (FEmissaoIncerta) {
            // Taken: perhaps by this very sale's earlier job. Absent from the list, it is an
            // older NFC-e of another sale.
            std::string key, error;
            switch (conferirNumero(key, error)) {
            case Conferencia::DestaVenda:
                encontradaAutorizada(key);
                return;
            case Conferencia::SemResposta:
                semConferencia(error);
                return;
            case Conferencia::OutraVenda:
            case Conferencia::Ausente:
                FEmissaoIncerta = false;
                break;
            }
        }
        if (numeros >= MaxNumerosPorEmissao) {
            FNumeroTomado = true;
            emissionRefused(reply.FStat, reply.FMotive);
            return;
        }
        showEmissionText("NFC-e " + number(FNCupom) + " NÃO DISPONÍVEL! TENTANDO PRÓXIMO NÚMERO!");
        ++FNCupom;
    }
}

TFormPrincipal::Conferencia TFormPrincipal::conferirNumero(std::string &key, std::string &error)
{
    showEmissionText("CONSULTANDO NFC-e " + number(FNCupom));
    // The months of the jobs whose fate is unknown. The service dates the NFC-e by its own
    // clock: on the 1st it may still be the month before.
    std::vector<std::pair<int, int>> meses;
    const auto acrescentar = [&meses](int ano, int mes) {
        if (std::find(meses.begin(), meses.end(), std::pair{ano, mes}) == meses.end())
            meses.emplace_back(ano, mes);
    };
    for (const platform::TDateTime quando : {FIncertaEm, FIncertaDesde}) {
        const platform::DateParts dia = platform::decodeDate(quando);
        acrescentar(dia.year, dia.month);
        if (dia.day == 1)
            acrescentar(dia.month == 1 ? dia.year - 1 : dia.year, dia.month == 1 ? 12 : dia.month - 1);
    }

    const std::optional<std::int32_t> serie = UsedNumbers().series(FEmitente->FCorporateCode);
    const std::string documento = fiscal::FisUtil::OnlyNumber(FCliente->FCPFCNPJ);
    bool outra = false;
    try {
        for (const auto &[ano, mes] : meses) {
            const dataplatform::TArrayDFeFileXML lista =
                waitFor([&] { return m_dm.ListarNFCe(FEmitente->FCorporateCode, ano, mes); });
            for (const dataplatform::TDFeFileXML &doc : lista) {
                if (doc.FNumber != FNCupom || (serie && doc.FSerie != *serie))
                    continue;
                const bool autorizada = doc.Autorizada();
                const bool mesmaVenda = roundedCents(doc.FTotalNF) == roundedCents(FValorVenda) &&
                                        fiscal::FisUtil::OnlyNumber(doc.FCustomerCorporateCode) == documento;
                if (autorizada && mesmaVenda) {
                    key = fiscal::FisUtil::OnlyNumber(doc.FKey);
                    return Conferencia::DestaVenda;
                }
                outra = true;
            }
        }
    } catch (const std::exception &e) {
        error = e.what();
        return Conferencia::SemResposta;
    }
    return outra ? Conferencia::OutraVenda : Conferencia::Ausente;
}

void TFormPrincipal::encontradaAutorizada(const std::string &key)
{
    FEmissaoIncerta = false;
    m_dm.LembrarNumero(FEmitente->FCorporateCode, FNCupom, serieDaChave(key));
    emissionAuthorised(key, true);
}

void TFormPrincipal::semConferencia(const std::string &error)
{
    showEmissionText("EMITINDO NFC-e " + number(FNCupom));
    m_dm.Aviso("Não foi possível consultar a NFC-e " + number(FNCupom) +
               " no serviço de documentos fiscais: a situação dela continua desconhecida e nada foi "
               "enviado.\rMotivo: " +
               error);
}

bool TFormPrincipal::resolverIncerteza()
{
    std::string key, error;
    switch (conferirNumero(key, error)) {
    case Conferencia::DestaVenda:
        encontradaAutorizada(key);
        return false;
    case Conferencia::SemResposta:
        semConferencia(error);
        return false;
    case Conferencia::Ausente:
        // Never processed (or not yet): the same number goes again.
        return true;
    case Conferencia::OutraVenda:
        break;
    }
    // Used, and not by this sale: on to the next number, which this sale never sent.
    FEmissaoIncerta = false;
    m_dm.LembrarNumero(FEmitente->FCorporateCode, FNCupom);
    showEmissionText("NFC-e " + number(FNCupom) + " NÃO DISPONÍVEL! TENTANDO PRÓXIMO NÚMERO!");
    ++FNCupom;
    return true;
}

bool TFormPrincipal::conferirAntesDeCancelar(std::string &question)
{
    if (!FEmissaoIncerta)
        return false;
    std::string key, error;
    switch (conferirNumero(key, error)) {
    case Conferencia::DestaVenda:
        encontradaAutorizada(key);
        return true;
    case Conferencia::SemResposta:
        showEmissionText("EMITINDO NFC-e " + number(FNCupom));
        question = "A NFC-e " + number(FNCupom) +
                   " pode ter sido autorizada. Confira a lista de NFC-e (F7) antes de registrar a venda "
                   "novamente. Confirma o cancelamento da venda?";
        return false;
    case Conferencia::OutraVenda:
        FEmissaoIncerta = false;
        m_dm.LembrarNumero(FEmitente->FCorporateCode, FNCupom);
        ++FNCupom;
        break;
    case Conferencia::Ausente:
        break;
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
        const dataplatform::Json reply = waitFor([&] { return db.Patch(route, dataplatform::jsonText(body), result); });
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
