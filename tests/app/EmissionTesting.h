#pragma once

// What the emission tests share: the sale window after an online login against the simulator,
// printing into a recorder, with the helpers that ring up a sale and read what the services saw.

#include "ExeFolderTest.h"

#include "app/ErrorGuard.h"
#include "app/PrintRequest.h"
#include "app/emission/SaleAmounts.h"
#include "app/ScriptedMessageBoxes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "app/emission/UsedNumbers.h"
#include "platform/Exception.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QApplication>

#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using app::TdmPrincipalServices;
using app::TFormPrincipal;
using testsupport::PlatformSim;
using testsupport::TempExeDir;
using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

namespace
{

constexpr const char *kErroNumero = "Erro ao atualizar número de NFC-e no banco de dados";
// What the cashier reads when a job's outcome is unknown: never that it could not be issued.
constexpr const char *kDesconhecido =
    "O resultado da NFC-e 457 é desconhecido: ela pode ter sido autorizada. Clique em Tentar Novamente para "
    "consultar o serviço de documentos fiscais antes de qualquer novo envio.\rMotivo: ";

// The print requests the window makes, with the data-service updates already made when each
// one came.
class RecordingPrint : public app::PrintRequest
{
public:
    explicit RecordingPrint(const PlatformSim &sim) : m_sim(sim) {}
    void Imprimir(const std::string &FKey, const std::string &FTipo) override
    {
        requests.push_back({FKey, FTipo});
        Strings routes;
        for (const Json &r : m_sim.requestLog("data"))
            if (r["method"] == "PATCH")
                routes.push_back(r["route"].get<std::string>());
        patchesBefore.push_back(routes);
    }
    std::vector<std::pair<std::string, std::string>> requests;
    std::vector<Strings> patchesBefore;

private:
    const PlatformSim &m_sim;
};

class FailingPrint : public app::PrintRequest
{
public:
    void Imprimir(const std::string &, const std::string &) override
    {
        ++calls;
        throw platform::Exception("Falha ao baixar o XML da NFC-e: conexão recusada");
    }
    int calls = 0;
};

// The texts the display band shows, in the order it paints them, from the first one it did not
// already hold when recording began (a repaint while the number is read shows the old text).
class DisplayRecorder : public QObject
{
public:
    explicit DisplayRecorder(QLabel *display) : m_display(display), m_before(display->text().toStdString())
    {
        display->installEventFilter(this);
    }
    ~DisplayRecorder() override { m_display->removeEventFilter(this); }
    Strings shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_display && event->type() == QEvent::Paint) {
            const std::string text = m_display->text().toStdString();
            if (shown.empty() && text == m_before)
                return false;
            if (shown.empty() || shown.back() != text)
                shown.push_back(text);
        }
        return false;
    }

private:
    QLabel *m_display;
    std::string m_before;
};

class Emission : public ExeFolderTest
{
protected:
    const PlatformSim &sim = PlatformSim::shared();
    std::unique_ptr<TdmPrincipalServices> dm;
    std::unique_ptr<TFormPrincipal> w;
    std::unique_ptr<RecordingPrint> print;

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        sim.reset();
        configure(TempExeDir::configFor(sim));
    }
    void TearDown() override
    {
        w.reset();
        dm.reset();
        ExeFolderTest::TearDown();
    }

    void configure(const testsupport::ConfigKeys &keys)
    {
        std::string text = "[Default]\r\n";
        for (const auto &[key, value] : keys)
            text += key + "=" + value + "\r\n";
        writeConfig(text);
    }

    // The window after an online login, printing into a recorder; `fresh`: a till that never
    // saw a number used.
    TFormPrincipal &open(bool fresh = true)
    {
        w.reset();
        if (fresh)
            forgetUsedNumbers();
        dm = std::make_unique<TdmPrincipalServices>();
        EXPECT_TRUE(dm->GetConfig());
        dm->FOnLine = true;
        dm->FUser = "caixa";
        w = std::make_unique<TFormPrincipal>(*dm);
        print = std::make_unique<RecordingPrint>(sim);
        w->SetPrintRequest(*print);
        w->resize(1280, 800);
        w->show();
        QApplication::processEvents();
        return *w;
    }

    void item(int codigo, const std::string &descricao, int quantidade, double preco,
              const std::string &serie = "N", const std::string &numeroSerie = "")
    {
        platform::MemTable &t = w->tbVenda;
        t.Append();
        t.FieldByName("Item").SetAsInteger(t.RecordCount() + 1);
        t.FieldByName("Codigo").SetAsInteger(codigo);
        t.FieldByName("Descricao").SetAsString(descricao);
        t.FieldByName("Unidade").SetAsString(codigo == 1002 ? "KG" : "UN");
        t.FieldByName("Quantidade").SetAsInteger(quantidade);
        t.FieldByName("Preco").SetAsCurrency(app::toCurrency(preco));
        t.FieldByName("TotalItem").SetAsCurrency(app::multiplyCurrency(app::toCurrency(preco), quantidade));
        t.FieldByName("Serie").SetAsString(serie);
        t.FieldByName("NumeroSerie").SetAsString(numeroSerie);
        t.FieldByName("ean").SetAsString(codigo == 1001 ? "7891234567895" : "");
        t.FieldByName("NCM").SetAsString(codigo == 1001 ? "09012100" : "87089990");
        t.FieldByName("CEST").SetAsString(codigo == 1001 ? "1709600" : "");
        t.FieldByName("CFOP").SetAsInteger(codigo == 1001 ? 5102 : 5405);
        t.FieldByName("CST").SetAsString(codigo == 1001 ? "00" : "60");
        t.FieldByName("ICMS").SetAsFloat(codigo == 1001 ? 18 : 0);
        t.FieldByName("Origem").SetAsInteger(codigo == 1001 ? 0 : 2);
        t.Post();
        w->FValorVenda = app::addAmounts(w->FValorVenda, app::multiplyAmount(preco, quantidade));
    }

    void payment(const std::string &nome, double valor, const std::string &tp,
                 const std::string &tBandeira = "99", const std::string &bandeira = "",
                 const std::string &autorizacao = "", const std::string &rede = "", int parcelas = 0)
    {
        platform::MemTable &t = w->tbPagamentos;
        t.Append();
        t.FieldByName("id").SetAsInteger(t.RecordCount() + 1);
        t.FieldByName("Nome").SetAsString(nome);
        t.FieldByName("Bandeira").SetAsString(bandeira);
        t.FieldByName("Valor").SetAsFloat(valor);
        t.FieldByName("Autorizacao").SetAsString(autorizacao);
        t.FieldByName("Parcelas").SetAsInteger(parcelas);
        t.FieldByName("Rede").SetAsString(rede);
        t.FieldByName("NumeroNFCE").SetAsInteger(0);
        t.FieldByName("tpPagamento").SetAsString(tp);
        t.FieldByName("tBandeira").SetAsString(tBandeira);
        t.Post();
        w->FValorRecebido = app::addAmounts(w->FValorRecebido, valor);
        w->FSaldo = app::subtractAmounts(w->FValorVenda, w->FValorRecebido);
        w->FStatus = app::ssRecebendo;
    }

    // A covered sale of one coffee paid in cash, as the payment page leaves it.
    void coveredSale()
    {
        item(1001, "CAFÉ TORRADO E MOÍDO 500G", 2, 18.9);
        payment("DINHEIRO", 37.8, "01");
    }

    // Another purchase: one helmet paid in cash, nothing in common with the coffees.
    void helmetSale()
    {
        item(2001, "CAPACETE", 1, 249.9);
        payment("DINHEIRO", 249.9, "01");
    }

    // Sales of other goods (helmets) go out one after the other with `numbers`, the cashier told
    // nothing and no list asked for.
    void expectOtherGoodsGoOutAs(const std::vector<int> &numbers)
    {
        for (const int next : numbers) {
            SCOPED_TRACE(next);
            const int helmets = next - numbers.front() + 1;
            item(2001, "CAPACETE", helmets, 249.9);
            payment("DINHEIRO", app::multiplyAmount(249.9, helmets), "01");
            m_boxes.clear();
            confirmEmission();
            EXPECT_EQ(jobNumbers(), std::vector<int>{next});
            EXPECT_EQ(listJobs(), 0);
            EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
            expectFreed();
        }
    }

    // What the payment page does on Yes to the emission question; the window's guard around it.
    void confirmEmission()
    {
        sim.clearLog();
        app::guard([this] { w->IniciarEmissao(); });
    }

    // The cashier's ways on from an emission that waits.
    void press(const std::string &how)
    {
        if (how == "Tentar Novamente")
            w->btNovamente->click();
        else if (how == "F4")
            app::guard([this] { w->FormKeyDown(Qt::Key_F4); });
        else
            app::guard([this] { w->FormKeyDown(Qt::Key_Escape); });
    }

    // The NFC-e the service holds for the covered sale: authorised, its total, its customer.
    int saleNFCe(const std::string &customer = "", double total = 37.8) const
    {
        int n = 0;
        for (const Json &d : sim.documents())
            n += d["status"] == "authorised" && d["total"].get<double>() == total &&
                 d["customerCorporateCode"] == customer;
        return n;
    }
    int listJobs() const
    {
        int n = 0;
        for (const Json &r : sim.requestLog("dfe"))
            n += r.value("job", "") == "nfce/ListXML";
        return n;
    }
    // Another till of the store takes `number` for a sale of its own.
    // Another till of the store takes `number` for a sale of its own: `coffees` coffees paid
    // with `paid` in cash, with the observation `obs` (another till running this program writes
    // its own sale's mark there).
    void otherTillEmits(int number, int coffees, const std::string &customer, const std::string &obs = "",
                        double paid = 100)
    {
        dataplatform::TDFeCustomer c;
        c.FCorporateCode = customer;
        TdmPrincipalServices other;
        EXPECT_TRUE(other.GetConfig());
        const auto reply =
            other.CriarDFe(number, *w->FEmitente, &c, {coffeeItem(coffees)}, {cashPayment(paid)}, obs);
        EXPECT_EQ(reply.FStat, 100);
    }

    // `coffees` coffees at 18,90, as a job carries them.
    static dataplatform::TDFeProduct coffeeItem(int coffees)
    {
        dataplatform::TDFeProduct coffee;
        coffee.FId = 1001;
        coffee.FName = "CAFÉ TORRADO E MOÍDO 500G";
        coffee.FNCM = "09012100";
        coffee.FCFOP = "5102";
        coffee.FUnity = "UN";
        coffee.FAmmount = coffees;
        coffee.FPrice = 18.9;
        return coffee;
    }

    // `paid` in cash, as a job carries it.
    static dataplatform::TPaymentForm cashPayment(double paid)
    {
        dataplatform::TPaymentForm cash;
        cash.FPayment = fiscal::fpDinheiro;
        cash.FValue = paid;
        cash.FInt = fiscal::tiPagNaoIntegrado;
        return cash;
    }
    void remember(const std::string &json) const
    {
        std::ofstream(usedNumbersPath(), std::ios::binary) << json;
    }

    Json jobs() const
    {
        Json out = Json::array();
        for (const Json &r : sim.requestLog("dfe"))
            if (r.value("job", "") == "nfce/CreateNFCe")
                out.push_back(r["param"]);
        return out;
    }
    std::vector<int> jobNumbers() const
    {
        std::vector<int> out;
        for (const Json &p : jobs())
            out.push_back(p["number"].get<int>());
        return out;
    }
    Strings patches() const
    {
        Strings out;
        for (const Json &r : sim.requestLog("data"))
            if (r["method"] == "PATCH")
                out.push_back(r["route"].get<std::string>() + " " + r["json"]["data"][0].dump());
        return out;
    }
    Json document(int number) const
    {
        for (const Json &d : sim.documents())
            if (d["number"] == number)
                return d;
        return Json();
    }

    static void key(int code)
    {
        QWidget *target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    // The window as a freed cashier finds it.
    void expectFreed()
    {
        EXPECT_EQ(w->FStatus, app::ssLivre);
        EXPECT_TRUE(w->FOpen);
        EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
        EXPECT_EQ(w->BodyLeft->width(), w->FBodyLeftWidth);
        EXPECT_EQ(w->eDisplay->text().toStdString(), "CAIXA LIVRE");
        EXPECT_EQ(w->tbVenda.RecordCount(), 0);
        EXPECT_EQ(w->tbPagamentos.RecordCount(), 0);
        EXPECT_EQ(w->FNCupom, 0);
        EXPECT_TRUE(w->FChave.empty());
        EXPECT_EQ(w->FCliente->FID, 0);
        EXPECT_TRUE(w->FPedidos.empty());
    }

    // The page of a sale whose emission waits for the cashier.
    void expectWaiting(bool authorised)
    {
        EXPECT_EQ(w->FStatus, app::ssEmitindo);
        EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgEmissaoDFe);
        EXPECT_EQ(w->btImprimir->isEnabled(), authorised);
        EXPECT_EQ(w->btNovamente->isEnabled(), !authorised);
        EXPECT_TRUE(w->Button3->isEnabled());
    }
};

} // namespace
