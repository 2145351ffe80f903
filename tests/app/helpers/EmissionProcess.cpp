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
//   "putBack" also takes "giveUp": the sale put back is cancelled and the customer takes the goods
//     without an NFC-e being known (a list that cannot be read), and "giveUpAndRingAgain": it is
//     cancelled and the same purchase rung up again, with its order and observation.
//   "onDoubt": "giveUpAndRingAgain" does the same with <sale> itself when its first run ends with
//     its outcome unknown, at once, without trying it again.
//   "answers": {"samePurchase": bool, "kept": bool} gives these answers to the two questions about
//     a sale given up whose NFC-e turned up authorised: "Esta venda é aquela compra?" and "O cliente
//     levou as mercadorias...?". By default the cashier answers truly after reading the list (F7):
//     the sale on the screen is that purchase when the NFC-e holds its observation; the customer
//     took the goods with that NFC-e when its purchase has no other authorised NFC-e in the list
//     and is not one whose customer left ("customerLeft": [observations], and the purchases this
//     run cancelled with "cancel"). After a No the cashier cancels that NFC-e in the list (F7),
//     unless "cancelInF7" is false.
//   "emissionTimeOutMs": how long a job waits for its reply; "watchMs": how often the free till
//     looks the sales given up during the day up again; "lingerMs": how long the till stays free at
//     the end, its window working (it ends sooner once it asked about a sale given up); "then":
//     a sale rung up after that.
// A sale put back that is <sale>'s purchase (same items, quantities and observation) is not rung up
// again. The print the start offers ("Imprimir o DANFE ... agora?") is answered Yes.
//
// <step> is where the process stops and waits to be killed, after writing the file "parado" in the
// folder: "recorded" (a job's record is written, the job has not left), "authorised" (an NFC-e is
// authorised, nothing of its close is done), "print" (inside the print of a sale's DANFE), each at
// the first sale that gets there; "settling" (the start is closing a record it found authorised:
// its counter updated, its orders not yet), "settling-print" (inside the print the start offers);
// "before-sale", "given-up" and "asking" stop alive like "stopped" (see below): once the start is
// done and before the first sale is rung up, once the cashier gave a sale up to ring it up again,
// and while the question about a sale given up whose NFC-e turned up authorised is on the screen;
// "none" (the default) stops nowhere: the simulator's faults decide where it hangs. At "stopped"
// the process stays alive, as a cashier looking at the emission page, once the first sale's run
// stopped with the sale kept (an unknown outcome, a refusal): after writing "parado" it goes on
// only when the file "continuar" appears in the folder.
//
// A sale that waits on its number is tried again as a cashier would ("Tentar Novamente" a few
// times, half a second apart), then given up (F4, "Sim"). The process prints every print
// ("impresso <key>"), what it did with each sale put back on the screen ("devolvida
// retry|cancel|cancelAndRetype|giveUp|giveUpAndRingAgain|open <number> <observation>"), every
// sale it gave up or cancelled with its number in doubt ("desistida <number> <observation>"), each
// question about a sale given up ("pergunta compra|levou <number>", then "resposta sim|nao"),
// each NFC-e it cancelled in the list ("cancelada-f7 <number>"), and for each sale it dealt with
// "resultado <code> <observation>", each line as it happens (a process killed has told them), and
// at its end every box it was shown ("aviso <text>"); it exits with the worst of those codes, in
// this order: 5 the emission did not start, 4 the sale was given up, 6 the cashier found the
// sale to be the same purchase as an interrupted one and cancelled it, 7 the cashier cancelled a
// sale put back and the customer left, 8 the cashier gave a sale up and the customer took the
// goods, 0 closed. 2 or 3: wrong arguments or settings.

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

enum Result {
    Closed = 0,
    GivenUp = 4,
    NotStarted = 5,
    SamePurchase = 6,
    CustomerLeft = 7,
    TookTheGoods = 8,
    MayBeInterrupted = 100
};

// The worst first: what the process exits with.
constexpr Result kSeverity[] = {NotStarted, GivenUp, SamePurchase, CustomerLeft, TookTheGoods, Closed};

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
    // At `at` ("stopped" by default), the first time only: waits alive until the test lets the
    // cashier go on.
    void waitWhileStopped(const char *at = "stopped")
    {
        if (step != at || waited)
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

// The months the list of NFC-e (F7) shows the cashier around today: this one, the one before and
// the one after.
std::vector<std::pair<int, int>> monthsAround()
{
    const platform::DateParts today = platform::decodeDate(platform::now());
    std::vector<std::pair<int, int>> months;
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
        months.emplace_back(year, month);
    }
    return months;
}

// An NFC-e of the list (F7) as the cashier reads it: its number, whether it stands authorised,
// and the observation of the sale it was issued for.
struct Listed {
    std::int32_t number = 0;
    bool authorised = false;
    std::string observation;
};

// Every NFC-e the list shows around today, each read; nothing of a month that cannot be read.
std::vector<Listed> readTheList(app::TdmPrincipalServices &dm, const std::string &cnpj)
{
    std::vector<Listed> out;
    for (const auto &[year, month] : monthsAround()) {
        try {
            for (const dataplatform::TDFeFileXML &doc : dm.ListarNFCe(cnpj, year, month)) {
                fiscal::TNFe nfe;
                fiscal::TNFeR reader(nfe);
                reader.Leitor().Arquivo = dm.BaixarXML(fiscal::FisUtil::OnlyNumber(doc.FKey));
                reader.LerXml();
                out.push_back({doc.FNumber, doc.Autorizada(), app::observationWithoutMark(nfe.InfAdic.infCpl)});
            }
        } catch (const std::exception &) {
        }
    }
    return out;
}

// What the NFC-e `number` holds in its additional information, as the list of NFC-e (F7) shows it
// to the cashier: the observation of the sale it was issued for. Empty when it cannot be read.
std::string observationInTheList(app::TdmPrincipalServices &dm, const std::string &cnpj, std::int32_t number)
{
    for (const Listed &nfce : readTheList(dm, cnpj))
        if (nfce.number == number)
            return nfce.observation;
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

// What the cashier knows and is told to do beyond the sale itself.
struct Conduct {
    Json anotherPurchase;              // null: the true answer
    Json samePurchase;                 // null: the true answer
    Json kept;                         // null: the true answer
    std::vector<std::string> customerLeft; // observations of purchases whose customer left
    bool cancelInF7 = true;
};

// The cashier at the window: answers its questions and works its keys and buttons.
class Cashier
{
public:
    Cashier(app::TFormPrincipal &window, app::ScriptedMessageBoxes &boxes, app::TdmPrincipalServices &dm,
            Conduct conduct, Stop &stop)
        : m_window(window), m_boxes(boxes), m_dm(dm), m_conduct(std::move(conduct)), m_stop(stop)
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

    // Confirms the emission of the sale on the screen, paid, and sees it through: "Tentar
    // Novamente" `tries` times while it waits, then it is given up.
    Result confirm(const Json &sale, int tries = 6)
    {
        m_selling = sale;
        m_saidSame = false;
        m_mayBeInterrupted = false;
        app::guard([&] { m_window.IniciarEmissao(); });
        cancelWhatWasSaid();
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
        return seeThrough(tries);
    }
    // "Tentar Novamente" while the sale waits on its number; then it is given up.
    Result seeThrough(int tries = 6)
    {
        // Once this sale is closed, the next interrupted sale may come back on the screen: that
        // one is not this sale.
        const Json sale = saleOnScreen(m_window);
        const auto same = [&] {
            const Json now = saleOnScreen(m_window);
            return m_window.FStatus == app::ssEmitindo && samePurchase(now, sale) && now["pedidos"] == sale["pedidos"];
        };
        for (int i = 0; i < tries && same(); ++i) {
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
        cancelWhatWasSaid();
        return m_asked;
    }
    // The customer of the purchase left: whatever NFC-e of it turns up is no purchase's.
    void customerLeft(const std::string &observation) { m_conduct.customerLeft.push_back(observation); }
    // Whether a question about a sale given up was answered since the last call.
    bool askedAboutGivenUp()
    {
        const bool asked = m_askedAboutGivenUp;
        m_askedAboutGivenUp = false;
        return asked;
    }
    // After the window's questions, the cashier does what the answers said: an NFC-e that is no
    // purchase's is cancelled in the list (F7), as the program asked.
    void cancelWhatWasSaid()
    {
        std::vector<std::int32_t> numbers;
        numbers.swap(m_toCancel);
        for (const std::int32_t number : numbers)
            cancelInTheList(number);
    }

private:
    std::string cnpj() const { return m_window.FEmitente ? m_window.FEmitente->FCorporateCode : std::string(); }

    void cancelInTheList(std::int32_t number)
    {
        for (const auto &[year, month] : monthsAround()) {
            try {
                m_dm.ListarXML(cnpj(), std::to_string(year), month);
                if (!m_dm.tbNFCe.Locate("Numero", {std::to_string(number)}))
                    continue;
                m_boxes.answerInput("NFC-E EMITIDA PARA UMA VENDA CANCELADA NO CAIXA");
                m_dm.Cancelar();
                std::printf("cancelada-f7 %d\n", number);
                return;
            } catch (const std::exception &) {
            }
        }
    }

    bool answer(const std::string &question)
    {
        if (question.rfind("Imprimir o DANFE da NFC-e ", 0) == 0)
            return true;
        if (question.rfind("Esta venda tem produtos em comum com uma venda interrompida", 0) == 0) {
            bool another = true;
            if (m_conduct.anotherPurchase.is_boolean()) {
                another = m_conduct.anotherPurchase.get<bool>();
            } else {
                // The cashier looks the NFC-e up in the list and reads whose purchase it is.
                const std::int32_t number = numberAfter(question, "a NFC-e ");
                another = observationInTheList(m_dm, cnpj(), number) != m_selling.value("obs", std::string());
            }
            m_saidSame = m_saidSame || !another;
            return another;
        }
        if (question.rfind("Esta venda tem produtos em comum com uma venda cancelada no caixa", 0) == 0 &&
            question.find("Esta venda é aquela compra?") != std::string::npos) {
            // The sale on the screen is that purchase when the NFC-e, read in the list, is its own.
            const std::int32_t number = numberAfter(question, "válida, a NFC-e ");
            std::printf("pergunta compra %d\n", number);
            const bool same = m_conduct.samePurchase.is_boolean()
                                  ? m_conduct.samePurchase.get<bool>()
                                  : observationInTheList(m_dm, cnpj(), number) == m_selling.value("obs", std::string());
            // After No the program asks whose that NFC-e is: that answer says what to cancel.
            return said(same, 0);
        }
        if (question.find("O cliente levou as mercadorias dessa venda") != std::string::npos) {
            const std::int32_t number = numberAfter(question, "A NFC-e ");
            std::printf("pergunta levou %d\n", number);
            m_stop.waitWhileStopped("asking");
            bool kept = false;
            if (m_conduct.kept.is_boolean()) {
                kept = m_conduct.kept.get<bool>();
            } else {
                // Kept when its purchase went out with no other NFC-e and the customer took it.
                const std::vector<Listed> list = readTheList(m_dm, cnpj());
                std::string observation;
                for (const Listed &nfce : list)
                    if (nfce.number == number)
                        observation = nfce.observation;
                const bool left = std::find(m_conduct.customerLeft.begin(), m_conduct.customerLeft.end(),
                                            observation) != m_conduct.customerLeft.end();
                const bool another = std::any_of(list.begin(), list.end(), [&](const Listed &nfce) {
                    return nfce.number != number && nfce.authorised && nfce.observation == observation;
                });
                kept = !observation.empty() && !left && !another;
            }
            return said(kept, number);
        }
        if (m_cancelling && question.find("Confirma o cancelamento da venda?") != std::string::npos) {
            m_asked = true;
            return true;
        }
        return false;
    }
    // The answer to a question about a sale given up; after No the NFC-e `number` (when given) is
    // to be cancelled.
    bool said(bool yes, std::int32_t number)
    {
        std::printf("resposta %s\n", yes ? "sim" : "nao");
        m_askedAboutGivenUp = true;
        if (!yes && m_conduct.cancelInF7 && number > 0)
            m_toCancel.push_back(number);
        return yes;
    }

    app::TFormPrincipal &m_window;
    app::ScriptedMessageBoxes &m_boxes;
    app::TdmPrincipalServices &m_dm;
    Conduct m_conduct;
    Stop &m_stop;
    Json m_selling;
    bool m_saidSame = false;
    bool m_mayBeInterrupted = false;
    bool m_cancelling = false;
    bool m_asked = false;
    bool m_askedAboutGivenUp = false;
    std::vector<std::int32_t> m_toCancel;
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
    std::string onDoubt;
    Conduct conduct;
    Json options;
    try {
        sale = argc > 3 ? Json::parse(argv[3]) : defaultSale();
        if (!sale.is_null() && !sale.is_object())
            return 2;
        options = sale.is_object() ? sale : Json::object();
        putBack = options.value("putBack", std::string("retry"));
        onDoubt = options.value("onDoubt", std::string());
        conduct.anotherPurchase = options.value("anotherPurchase", Json());
        const Json answers = options.value("answers", Json::object());
        conduct.samePurchase = answers.value("samePurchase", Json());
        conduct.kept = answers.value("kept", Json());
        conduct.customerLeft = options.value("customerLeft", std::vector<std::string>());
        conduct.cancelInF7 = options.value("cancelInF7", true);
    } catch (const std::exception &) {
        return 2;
    }
    const std::vector<std::string> ways = {"retry", "cancel", "cancelAndRetype", "giveUp", "giveUpAndRingAgain"};
    if (std::find(ways.begin(), ways.end(), putBack) == ways.end() ||
        (!onDoubt.empty() && onDoubt != "giveUpAndRingAgain") ||
        (!conduct.anotherPurchase.is_null() && !conduct.anotherPurchase.is_boolean()) ||
        (!conduct.samePurchase.is_null() && !conduct.samePurchase.is_boolean()) ||
        (!conduct.kept.is_null() && !conduct.kept.is_boolean()))
        return 2;

    app::Application application(argc, argv);
    app::setExecutableFolder(stop.folder);
    app::ScriptedMessageBoxes boxes;
    app::TdmPrincipalServices dm;
    if (!dm.GetConfig())
        return 3;
    dm.FOnLine = true;
    dm.FUser = "caixa";
    if (options.contains("emissionTimeOutMs"))
        dm.EmissionReadTimeOutMs = options.value("emissionTimeOutMs", 180000L);
    app::TFormPrincipal window(dm);
    if (options.contains("watchMs"))
        window.SetWatchInterval(options.value("watchMs", app::SaleEmission::WatchIntervalMs));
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
    Cashier cashier(window, boxes, dm, conduct, stop);

    // The program settles the journal once its window is shown, before the first sale.
    stop.settling = true;
    window.show();
    QApplication::processEvents();
    stop.settling = false;
    cashier.cancelWhatWasSaid();
    stop.waitWhileStopped("before-sale");

    std::vector<Result> results;
    bool served = sale.is_null() || sale.value("nothing", false);
    std::vector<Json> retyped;
    std::vector<Json> cameBack; // every sale put back on the screen, in turn
    // The same purchase rung up again, its order and observation as they were.
    const auto again = [](const Json &onScreen) {
        Json purchase = onScreen;
        purchase.erase("numero");
        purchase["pagamentos"] = Json::array({{{"nome", "DINHEIRO"}, {"valor", totalOf(purchase)}, {"tp", "01"}}});
        return purchase;
    };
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
            // A sale back as an open one has no NFC-e to give up: it is emitted, or cancelled.
            const std::string way = emitting                                          ? putBack
                                    : putBack == "cancel" || putBack == "giveUp" ? std::string("cancel")
                                                                                  : std::string("open");
            std::printf("devolvida %s %d %s\n", way.c_str(), number, obs.c_str());
            if (way == "retry" || way == "open") {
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
            if (way == "cancel") {
                cashier.customerLeft(obs);
                report(CustomerLeft, onScreen, results);
                continue;
            }
            if (way == "giveUp") {
                report(TookTheGoods, onScreen, results);
                continue;
            }
            if (way == "giveUpAndRingAgain") {
                stop.waitWhileStopped("given-up");
                retyped.push_back(again(onScreen));
                continue;
            }
            Json retype = again(onScreen);
            retype.erase("pedidos");
            Json &first = retype["items"][0];
            first["preco"] = app::addAmounts(first.value("preco", 1.0), 0.24);
            retype["pagamentos"] = Json::array({{{"nome", "DINHEIRO"}, {"valor", totalOf(retype)}, {"tp", "01"}}});
            retyped.push_back(retype);
        }
    };
    // Rings a purchase up by hand; one that may be an interrupted sale waits until that sale came
    // back and was dealt with, and is rung up again.
    const auto ring = [&](const Json &purchase, int tries) {
        for (int turn = 0; turn < 3; ++turn) {
            ringUp(window, purchase);
            const Result result = cashier.confirm(purchase, tries);
            if (result != MayBeInterrupted) {
                report(result, purchase, results);
                return result;
            }
            const std::size_t before = cameBack.size();
            dealWithPutBack();
            // The sale that came back was this very purchase: dealt with, it is not rung up again.
            if (std::any_of(cameBack.begin() + static_cast<std::ptrdiff_t>(before), cameBack.end(),
                            [&](const Json &back) { return samePurchase(back, purchase); }))
                return Closed;
        }
        report(NotStarted, purchase, results);
        return NotStarted;
    };
    dealWithPutBack();
    for (std::size_t i = 0; i < retyped.size(); ++i) {
        ring(retyped[i], 6);
        dealWithPutBack();
    }
    if (!served) {
        if (onDoubt.empty()) {
            ring(sale, 6);
        } else {
            ringUp(window, sale);
            if (const Result first = cashier.confirm(sale, 0); first == GivenUp) {
                // Given up at once, its fate unknown: the cashier reads the list and rings it up
                // again.
                stop.waitWhileStopped("given-up");
                ring(sale, 6);
            } else {
                report(first, sale, results);
            }
        }
        dealWithPutBack();
    }
    // The till stays free a while, its window working: the sales given up during the day are
    // looked up again meanwhile.
    const auto linger = std::chrono::milliseconds(options.value("lingerMs", 0));
    const auto until = std::chrono::steady_clock::now() + linger;
    while (std::chrono::steady_clock::now() < until && !cashier.askedAboutGivenUp()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    cashier.cancelWhatWasSaid();
    if (options.contains("then")) {
        ring(options["then"], 6);
        dealWithPutBack();
    }

    for (const std::string &text : boxes.texts())
        std::printf("aviso %s\n", text.c_str());
    for (const Result worst : kSeverity)
        if (std::find(results.begin(), results.end(), worst) != results.end())
            return worst;
    return Closed;
}
