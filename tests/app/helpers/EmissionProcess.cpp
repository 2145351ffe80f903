// A till in a process of its own, for the tests and the soak that kill the program (as a power cut
// does) at a step of a sale's emission and start it again on the same folder.
//
//   emission_process <folder> [<step> [<sale>]]
//
// In the executable folder <folder> (its "Config.ini" points at the simulator) it opens the sale
// window online and shows it, as the program does after the login: the start settles what
// interrupted runs left in the journal before the first sale. Then the cashier deals with each
// sale the start puts back on the screen, one after the other, and rings up the sale <sale> and
// confirms its emission.
//
// <sale> is a JSON object: "items" [{"codigo", "descricao", "quantidade", "preco"}], "pagamentos"
// [{"nome", "valor", "tp"}], "pedidos" [ids], "obs", "vendedor" {"id", "nome"}, "cliente" {"id",
// "cpfcnpj", "nome"}; by default two
// coffees of 18,90 paid in cash. The literal null, or an object with "nothing": true, rings
// nothing up: the cashier only deals with what the start puts on the screen. Two more fields say
// what the cashier does:
//   "putBack": with a sale put back on the screen, its number in doubt: "retry" (the default)
//     clicks "Tentar Novamente"; "cancel" cancels it (F4, "Sim"): the customer has left;
//     "cancelAndRetype" cancels it and rings the same purchase up again by hand, its first price
//     0,24 higher, without its orders. A sale put back as an open sale (it has no NFC-e) is paid
//     in cash and emitted, or, with "cancel", cancelled.
//   "anotherPurchase": the answer to "Esta venda é outra compra?", asked when a sale has a product
//     in common with an interrupted one closed with its NFC-e. By default the cashier answers
//     truly, after reading that NFC-e in the list (F7): No when its observation is the one of the
//     sale being emitted (the same purchase), Yes otherwise; true or false gives that answer to
//     every such question. After No the sale is not emitted: the cashier cancels it. When the
//     program says that the sale may be an interrupted one whose fate is unknown, the cashier
//     cancels it, deals with the sale that comes back, and rings the purchase up again if it was
//     another one.
// A sale put back that is <sale>'s purchase (same items, quantities and observation) is not rung up
// again. The print the start offers ("Imprimir o DANFE ... agora?") is answered Yes.
//
// <step> is where the process stops and waits to be killed, after writing the file "parado" in the
// folder: "recorded" (a job's record is written, the job has not left), "authorised" (an NFC-e is
// authorised, nothing of its close is done), "print" (inside the print of a sale's DANFE), each at
// the first sale that gets there; "settling" (the start is closing a record it found authorised:
// its counter updated, its orders not yet), "settling-print" (inside the print the start offers);
// "none" (the default) stops nowhere: the simulator's faults decide where it hangs. At "stopped"
// the process stays alive, as a cashier looking at the emission page, once the first sale's run
// stopped with the sale kept (an unknown outcome, a refusal): after writing "parado" it goes on
// only when the file "continuar" appears in the folder.
//
// A sale that waits on its number is tried again as a cashier would ("Tentar Novamente" a few
// times, half a second apart), then given up (F4, "Sim"). The process prints every print
// ("impresso <key>"), what it did with each sale put back on the screen ("devolvida
// retry|cancel|cancelAndRetype|open <number> <observation>"), every sale it gave up or cancelled
// with its number in doubt ("desistida <number> <observation>"), and for each sale it dealt with
// "resultado <code> <observation>", each line as it happens (a process killed has told them), and
// at its end every box it was shown ("aviso <text>"); it exits with the worst of those codes, in
// this order: 5 the emission did not start, 4 the sale was given up, 6 the cashier found the
// sale to be the same purchase as an interrupted one and cancelled it, 7 the cashier cancelled a
// sale put back and the customer left, 0 closed. 2 or 3: wrong arguments or settings.

#include "app/Application.h"
#include "app/ErrorGuard.h"
#include "app/emission/ExecutableFolder.h"
#include "app/PrintRequest.h"
#include "app/emission/SaleAmounts.h"
#include "app/emission/SaleEmission.h"
#include "app/emission/SaleNFCeMatch.h"
#include "app/ScriptedMessageBoxes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfNFe.h"
#include "fiscal/nfNFeR.h"
#include "platform/DateTime.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <Qt>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Json = nlohmann::json;

enum Result { Closed = 0, GivenUp = 4, NotStarted = 5, SamePurchase = 6, CustomerLeft = 7, MayBeInterrupted = 100 };

// The worst first: what the process exits with.
constexpr Result kSeverity[] = {NotStarted, GivenUp, SamePurchase, CustomerLeft, Closed};

// Where the process stops, and whether the start is settling the journal now.
struct Stop {
    std::string folder;
    std::string step;
    bool settling = false;
    bool waited = false;

    void sayStopped() const { std::ofstream(folder + "parado") << ::getpid() << "\n"; }

    [[noreturn]] void here() const
    {
        sayStopped();
        for (;;)
            ::pause();
    }
    // At "stopped", the first time only: waits alive until the test lets the cashier go on.
    void waitWhileStopped()
    {
        if (step != "stopped" || waited)
            return;
        waited = true;
        sayStopped();
        while (::access((folder + "continuar").c_str(), F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    void at(const char *sale, const char *start) const
    {
        if (step == (settling ? start : sale))
            here();
    }
};

// Prints nothing; it stops inside the print at the steps "print" and "settling-print".
class Printer : public app::PrintRequest
{
public:
    explicit Printer(const Stop &stop) : m_stop(stop) {}
    void Imprimir(const std::string &FKey, const std::string &) override
    {
        m_stop.at("print", "settling-print");
        std::printf("impresso %s\n", FKey.c_str());
    }

private:
    const Stop &m_stop;
};

Json defaultSale()
{
    return Json::parse(R"({"items":[{"codigo":1001,"descricao":"CAFÉ TORRADO E MOÍDO 500G","quantidade":2,
                           "preco":18.9}],"pagamentos":[{"nome":"DINHEIRO","valor":37.8,"tp":"01"}]})");
}

// The items as the emission names an interrupted sale to the cashier: "2 x CAFÉ, 1 x PÃO".
std::string itemsNamed(const Json &sale)
{
    std::string out;
    for (const Json &item : sale.value("items", Json::array()))
        out += (out.empty() ? "" : ", ") + std::to_string(item.value("quantidade", 1)) + " x " +
               item.value("descricao", std::string("ITEM"));
    return out;
}

bool samePurchase(const Json &a, const Json &b)
{
    return itemsNamed(a) == itemsNamed(b) && a.value("obs", std::string()) == b.value("obs", std::string());
}

double totalOf(const Json &sale)
{
    double total = 0;
    for (const Json &item : sale.value("items", Json::array()))
        total = app::addAmounts(total, app::multiplyAmount(item.value("preco", 1.0), item.value("quantidade", 1)));
    return total;
}

// The sale on the screen as the cashier reads it off: its items, orders, observation and number.
Json saleOnScreen(app::TFormPrincipal &window)
{
    Json sale = {{"items", Json::array()}, {"pedidos", window.FPedidos},
                 {"obs", window.eObs->text().toStdString()}, {"numero", window.FNCupom}};
    platform::MemTable &items = window.tbVenda;
    for (items.First(); !items.Eof(); items.Next())
        sale["items"].push_back({{"codigo", items.FieldByName("Codigo").AsInteger()},
                                 {"descricao", items.FieldByName("Descricao").AsString()},
                                 {"quantidade", items.FieldByName("Quantidade").AsInteger()},
                                 {"preco", items.FieldByName("Preco").AsFloat()}});
    return sale;
}

void addPayments(app::TFormPrincipal &window, const Json &payments)
{
    platform::MemTable &table = window.tbPagamentos;
    for (const Json &payment : payments) {
        table.Append();
        table.FieldByName("id").SetAsInteger(table.RecordCount() + 1);
        table.FieldByName("Nome").SetAsString(payment.value("nome", std::string("DINHEIRO")));
        table.FieldByName("Valor").SetAsFloat(payment.value("valor", 0.0));
        table.FieldByName("tpPagamento").SetAsString(payment.value("tp", std::string("01")));
        table.Post();
        window.FValorRecebido = app::addAmounts(window.FValorRecebido, payment.value("valor", 0.0));
    }
    window.FSaldo = app::subtractAmounts(window.FValorVenda, window.FValorRecebido);
    window.FStatus = app::ssRecebendo;
}

// Rings the sale up by hand on a free window, up to its payments.
void ringUp(app::TFormPrincipal &window, const Json &sale)
{
    platform::MemTable &items = window.tbVenda;
    int row = 0;
    for (const Json &item : sale.value("items", Json::array())) {
        const int quantidade = item.value("quantidade", 1);
        const double preco = item.value("preco", 1.0);
        items.Append();
        items.FieldByName("Item").SetAsInteger(++row);
        items.FieldByName("Codigo").SetAsInteger(item.value("codigo", 1001));
        items.FieldByName("Descricao").SetAsString(item.value("descricao", std::string("ITEM")));
        items.FieldByName("Unidade").SetAsString("UN");
        items.FieldByName("Quantidade").SetAsInteger(quantidade);
        items.FieldByName("Preco").SetAsCurrency(app::toCurrency(preco));
        items.FieldByName("TotalItem").SetAsCurrency(app::multiplyCurrency(app::toCurrency(preco), quantidade));
        items.FieldByName("NCM").SetAsString("09012100");
        items.FieldByName("CFOP").SetAsInteger(5102);
        items.FieldByName("CST").SetAsString("00");
        items.Post();
    }
    for (const Json &order : sale.value("pedidos", Json::array()))
        window.FPedidos.push_back(order.is_string() ? order.get<std::string>() : order.dump());
    if (sale.contains("vendedor")) {
        window.FVendedor = sale["vendedor"].value("id", 0);
        window.lbVendedor->setText(QString::fromStdString(sale["vendedor"].value("nome", std::string())));
    }
    if (sale.contains("cliente")) {
        window.FCliente->FID = sale["cliente"].value("id", 0);
        window.FCliente->FCPFCNPJ = sale["cliente"].value("cpfcnpj", std::string());
        window.FCliente->FName = sale["cliente"].value("nome", std::string());
    }
    window.eObs->setText(QString::fromStdString(sale.value("obs", std::string())));
    window.FValorVenda = totalOf(sale);
    window.FValorRecebido = 0;
    addPayments(window, sale.value("pagamentos", Json::array()));
}

// What the NFC-e `number` holds in its additional information, as the list of NFC-e (F7) shows it
// to the cashier: the observation of the sale it was issued for. Empty when it cannot be read.
std::string observationInTheList(app::TdmPrincipalServices &dm, const std::string &cnpj, std::int32_t number)
{
    const platform::DateParts today = platform::decodeDate(platform::now());
    for (const int shift : {0, -1, 1}) {
        int year = today.year;
        int month = today.month + shift;
        if (month == 0) {
            month = 12;
            --year;
        } else if (month == 13) {
            month = 1;
            ++year;
        }
        try {
            for (const dataplatform::TDFeFileXML &doc : dm.ListarNFCe(cnpj, year, month)) {
                if (doc.FNumber != number)
                    continue;
                fiscal::TNFe nfe;
                fiscal::TNFeR reader(nfe);
                reader.Leitor().Arquivo = dm.BaixarXML(fiscal::FisUtil::OnlyNumber(doc.FKey));
                reader.LerXml();
                return app::observationWithoutMark(nfe.InfAdic.infCpl);
            }
        } catch (const std::exception &) {
        }
    }
    return {};
}

// The number a question or a box names after "NFC-e ": 0 when none.
std::int32_t numberAfter(const std::string &text, const std::string &before)
{
    const std::size_t at = text.find(before);
    if (at == std::string::npos)
        return 0;
    return std::atoi(text.c_str() + at + before.size());
}

// The cashier at the window: answers its questions and works its keys and buttons.
class Cashier
{
public:
    Cashier(app::TFormPrincipal &window, app::ScriptedMessageBoxes &boxes, app::TdmPrincipalServices &dm,
            Json anotherPurchase, Stop &stop)
        : m_window(window), m_boxes(boxes), m_dm(dm), m_anotherPurchase(std::move(anotherPurchase)), m_stop(stop)
    {
        boxes.onBox = [this](const app::ScriptedMessageBoxes::Box &box) {
            if (box.kind == app::ScriptedMessageBoxes::Kind::Question)
                m_boxes.answerQuestion(answer(box.text));
            else if (box.text.rfind("Esta venda tem produtos em comum com a venda interrompida da NFC-e", 0) == 0)
                m_mayBeInterrupted = true;
        };
    }
    ~Cashier() { m_boxes.onBox = nullptr; }
    Cashier(const Cashier &) = delete;
    Cashier &operator=(const Cashier &) = delete;

    // Confirms the emission of the sale on the screen, paid, and sees it through.
    Result confirm(const Json &sale)
    {
        m_selling = sale;
        m_saidSame = false;
        m_mayBeInterrupted = false;
        app::guard([&] { m_window.IniciarEmissao(); });
        if (m_window.FStatus == app::ssRecebendo) {
            if (m_saidSame) {
                cancel();
                return SamePurchase;
            }
            if (m_mayBeInterrupted) {
                // The sale that may be this one comes back once this one is cancelled.
                cancel();
                return MayBeInterrupted;
            }
            return NotStarted;
        }
        if (m_window.FStatus == app::ssEmitindo)
            m_stop.waitWhileStopped();
        return seeThrough();
    }
    // Rings the sale up by hand and emits it.
    Result sell(const Json &sale)
    {
        ringUp(m_window, sale);
        return confirm(sale);
    }
    // "Tentar Novamente" while the sale waits on its number; then it is given up.
    Result seeThrough()
    {
        // Once this sale is closed, the next interrupted sale may come back on the screen: that
        // one is not this sale.
        const Json sale = saleOnScreen(m_window);
        const auto same = [&] {
            const Json now = saleOnScreen(m_window);
            return m_window.FStatus == app::ssEmitindo && samePurchase(now, sale) && now["pedidos"] == sale["pedidos"];
        };
        for (int tries = 0; tries < 6 && same(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            app::guard([&] { m_window.btNovamenteClick(); });
        }
        if (!same())
            return Closed;
        const Json onScreen = saleOnScreen(m_window);
        if (!cancel())
            return Closed;
        std::printf("desistida %d %s\n", onScreen.value("numero", 0), onScreen.value("obs", std::string()).c_str());
        return GivenUp;
    }
    // F4, "Sim" to its question. False when there was nothing to cancel: looked up once more, the
    // sale turned out authorised and was closed.
    bool cancel()
    {
        m_cancelling = true;
        m_asked = false;
        app::guard([&] { m_window.FormKeyDown(Qt::Key_F4); });
        m_cancelling = false;
        return m_asked;
    }

private:
    bool answer(const std::string &question)
    {
        if (question.rfind("Imprimir o DANFE da NFC-e ", 0) == 0)
            return true;
        if (question.rfind("Esta venda tem produtos em comum com uma venda interrompida", 0) == 0) {
            bool another = true;
            if (m_anotherPurchase.is_boolean()) {
                another = m_anotherPurchase.get<bool>();
            } else {
                // The cashier looks the NFC-e up in the list and reads whose purchase it is.
                const std::int32_t number = numberAfter(question, "a NFC-e ");
                const std::string cnpj = m_window.FEmitente ? m_window.FEmitente->FCorporateCode : std::string();
                another = observationInTheList(m_dm, cnpj, number) != m_selling.value("obs", std::string());
            }
            m_saidSame = m_saidSame || !another;
            return another;
        }
        if (m_cancelling && question.find("Confirma o cancelamento da venda?") != std::string::npos) {
            m_asked = true;
            return true;
        }
        return false;
    }

    app::TFormPrincipal &m_window;
    app::ScriptedMessageBoxes &m_boxes;
    app::TdmPrincipalServices &m_dm;
    Json m_anotherPurchase;
    Stop &m_stop;
    Json m_selling;
    bool m_saidSame = false;
    bool m_mayBeInterrupted = false;
    bool m_cancelling = false;
    bool m_asked = false;
};

void report(Result result, const Json &sale, std::vector<Result> &results)
{
    std::printf("resultado %d %s\n", result, sale.value("obs", std::string()).c_str());
    results.push_back(result);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4)
        return 2;
    // Whoever kills the process still reads every line it printed before the kill.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Stop stop;
    stop.folder = argv[1];
    if (stop.folder.back() != '/')
        stop.folder += '/';
    stop.step = argc > 2 ? argv[2] : "none";
    Json sale;
    std::string putBack;
    Json anotherPurchase;
    try {
        sale = argc > 3 ? Json::parse(argv[3]) : defaultSale();
        if (!sale.is_null() && !sale.is_object())
            return 2;
        const Json options = sale.is_object() ? sale : Json::object();
        putBack = options.value("putBack", std::string("retry"));
        anotherPurchase = options.value("anotherPurchase", Json());
    } catch (const std::exception &) {
        return 2;
    }
    if ((putBack != "retry" && putBack != "cancel" && putBack != "cancelAndRetype") ||
        (!anotherPurchase.is_null() && !anotherPurchase.is_boolean()))
        return 2;

    app::Application application(argc, argv);
    app::setExecutableFolder(stop.folder);
    app::ScriptedMessageBoxes boxes;
    app::TdmPrincipalServices dm;
    if (!dm.GetConfig())
        return 3;
    dm.FOnLine = true;
    dm.FUser = "caixa";
    app::TFormPrincipal window(dm);
    Printer printer(stop);
    window.SetPrintRequest(printer);
    window.emission().setStepObserver([&](app::EmissionStep s) {
        if (s == app::EmissionStep::Recorded)
            stop.at("recorded", "");
        else if (s == app::EmissionStep::Authorised)
            stop.at("authorised", "");
        else if (s == app::EmissionStep::CounterUpdated)
            stop.at("", "settling");
    });
    Cashier cashier(window, boxes, dm, anotherPurchase, stop);

    // The program settles the journal once its window is shown, before the first sale.
    stop.settling = true;
    window.show();
    QApplication::processEvents();
    stop.settling = false;

    std::vector<Result> results;
    bool served = sale.is_null() || sale.value("nothing", false);
    std::vector<Json> retyped;
    std::vector<Json> cameBack; // every sale put back on the screen, in turn
    // Each sale put back on the screen, one after the other: when one is sent or cancelled, the
    // next comes back.
    const auto dealWithPutBack = [&] {
        for (int turn = 0; turn < 200; ++turn) {
            const bool emitting = window.FStatus == app::ssEmitindo;
            const bool open = window.FStatus == app::ssVenda && window.tbVenda.RecordCount() > 0;
            if (!emitting && !open)
                return;
            const Json onScreen = saleOnScreen(window);
            served = served || samePurchase(onScreen, sale);
            cameBack.push_back(onScreen);
            const int number = onScreen.value("numero", 0);
            const std::string obs = onScreen.value("obs", std::string());
            std::printf("devolvida %s %d %s\n", emitting ? putBack.c_str() : (putBack == "cancel" ? "cancel" : "open"),
                        number, obs.c_str());
            if (putBack == "retry" || (!emitting && putBack == "cancelAndRetype")) {
                if (!emitting)
                    addPayments(window,
                                Json::array({{{"nome", "DINHEIRO"}, {"valor", window.FValorVenda}, {"tp", "01"}}}));
                report(emitting ? cashier.seeThrough() : cashier.confirm(onScreen), onScreen, results);
                continue;
            }
            if (!cashier.cancel()) {
                report(Closed, onScreen, results);
                continue;
            }
            if (emitting)
                std::printf("desistida %d %s\n", number, obs.c_str());
            if (putBack == "cancel") {
                report(CustomerLeft, onScreen, results);
                continue;
            }
            Json again = onScreen;
            again.erase("pedidos");
            again.erase("numero");
            Json &first = again["items"][0];
            first["preco"] = app::addAmounts(first.value("preco", 1.0), 0.24);
            again["pagamentos"] = Json::array({{{"nome", "DINHEIRO"}, {"valor", totalOf(again)}, {"tp", "01"}}});
            retyped.push_back(again);
        }
    };
    // Rings a purchase up by hand; one that may be an interrupted sale waits until that sale came
    // back and was dealt with, and is rung up again.
    const auto ring = [&](const Json &purchase) {
        for (int turn = 0; turn < 3; ++turn) {
            const Result result = cashier.sell(purchase);
            if (result != MayBeInterrupted) {
                report(result, purchase, results);
                return;
            }
            const std::size_t before = cameBack.size();
            dealWithPutBack();
            // The sale that came back was this very purchase: dealt with, it is not rung up again.
            if (std::any_of(cameBack.begin() + static_cast<std::ptrdiff_t>(before), cameBack.end(),
                            [&](const Json &back) { return samePurchase(back, purchase); }))
                return;
        }
        report(NotStarted, purchase, results);
    };
    dealWithPutBack();
    for (std::size_t i = 0; i < retyped.size(); ++i) {
        ring(retyped[i]);
        dealWithPutBack();
    }
    if (!served) {
        ring(sale);
        dealWithPutBack();
    }

    for (const std::string &text : boxes.texts())
        std::printf("aviso %s\n", text.c_str());
    for (const Result worst : kSeverity)
        if (std::find(results.begin(), results.end(), worst) != results.end())
            return worst;
    return Closed;
}
