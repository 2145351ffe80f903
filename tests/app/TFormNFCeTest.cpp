/*
 * Drives the NFC-e window TFormNFCe against the shared platform simulator. The NFCeWindow fixture
 * writes a settings file from the simulator's keys, loads it into a TdmPrincipalServices and marks
 * it online. issue() then has the service authorise real NFC-e, listings fill dm->tbNFCe, and
 * row() adds rows directly when only the window's reading of a row matters. Each test reads the
 * outcome from the simulator's request log, the scripted message boxes and the RecordingPrint
 * requests, with the window's date fixed through a clock.
 */
#include "ExeFolderTest.h"
#include "ReceiptPdf.h"

#include "app/PrintRequest.h"
#include "app/TDBGrid.h"
#include "app/TFormConfig.h"
#include "app/TFormNFCe.h"
#include "app/TdmPrincipalPrint.h"
#include "app/TdmPrincipalServices.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <utility>

using app::ScriptedMessageBoxes;
using app::TdmPrincipalServices;
using app::TFormNFCe;
using testsupport::PlatformSim;
using testsupport::TempExeDir;
using Json = nlohmann::ordered_json;

namespace
{

// Used as the issuer of every issued NFC-e, in the listings and by the window, so what the window
// lists is what issue() created.
constexpr const char *IssuerCNPJ = "11222333000181";

// Keeps each key and type asked to print, so tests can compare them instead of printing anything.
class RecordingPrint : public app::PrintRequest
{
public:
    void Imprimir(const std::string &FKey, const std::string &FTipo) override
    {
        requests.emplace_back(FKey, FTipo);
    }
    std::vector<std::pair<std::string, std::string>> requests;
};

// Lists a combo's item texts in order, for comparison with an expected vector.
std::vector<std::string> comboItems(const QComboBox *combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    return items;
}

// A clock stuck at 09:30 on the given day, so the period selectors and default period do not
// follow the real date.
TFormNFCe::Clock fixedDate(int year, int month, int day)
{
    return [=] { return platform::encodeDateTime(year, month, day, 9, 30, 0); };
}

class NFCeWindow : public ExeFolderTest
{
protected:
    // One simulator shared by every test; SetUp resets it before each.
    const PlatformSim &sim = PlatformSim::shared();
    std::unique_ptr<TdmPrincipalServices> dm;
    RecordingPrint print;

    // The base SetUp runs first to set up the test folder, and the simulator is reset so no
    // earlier test's state remains. The settings file is written before GetConfig reads it, and
    // the data module is marked online before any window uses it.
    void SetUp() override
    {
        ExeFolderTest::SetUp();
        sim.reset();
        std::string text = "[Default]\r\n";
        for (const auto &[key, value] : TempExeDir::configFor(sim))
            text += key + "=" + value + "\r\n";
        writeConfig(text);
        dm = std::make_unique<TdmPrincipalServices>();
        ASSERT_TRUE(dm->GetConfig());
        dm->FOnLine = true;
    }

    // Defaults to 10/03/2024, the month the tests issue in, so the window's selected period
    // matches their listings.
    std::unique_ptr<TFormNFCe> window(TFormNFCe::Clock clock = fixedDate(2024, 3, 10))
    {
        return std::make_unique<TFormNFCe>(*dm, print, IssuerCNPJ, std::move(clock));
    }

    // An NFC-e authorised by the service, issued at the simulator's clock.
    dataplatform::TDFeBasicResponse issue(int number, const std::string &customerName = {})
    {
        dataplatform::TDFeIssuer issuer;
        issuer.FCorporateCode = IssuerCNPJ;
        issuer.FName = "Loja Nova Comércio de Utilidades Ltda";
        issuer.FTrade = "Loja Nova";
        issuer.FCodeCity = 3550308;
        issuer.FState = "SP";
        issuer.FCRT = 3;
        dataplatform::TDFeCustomer customer;
        customer.FCorporateCode = "52998224725";
        customer.FName = customerName;
        customer.FState = "SP";
        dataplatform::TDFeProduct coffee;
        coffee.FId = 1001;
        coffee.FName = "CAFÉ TORRADO E MOÍDO 500G";
        coffee.FNCM = "09012100";
        coffee.FCFOP = "5102";
        coffee.FUnity = "UN";
        coffee.FAmmount = 1;
        coffee.FPrice = 18.9;
        dataplatform::TPaymentForm cash;
        cash.FPayment = fiscal::fpDinheiro;
        cash.FValue = 20;
        cash.FInt = fiscal::tiPagNaoIntegrado;
        // With no name the customer pointer is null and the NFC-e has no customer. One item at
        // 18.9 paid with 20 in cash gives the R$ 18,90 total the cancellation question shows. A
        // status other than 100 fails the test with the service's motive.
        const auto reply =
            dm->CriarDFe(number, issuer, customerName.empty() ? nullptr : &customer, {coffee}, {cash}, "");
        EXPECT_EQ(reply.FStat, 100) << reply.FMotive;
        return reply;
    }

    std::vector<std::string> jobs() const
    {
        std::vector<std::string> seen;
        // One entry per dfe request in the order sent; an entry without a job gives an empty
        // string.
        for (const Json &entry : sim.requestLog("dfe"))
            seen.push_back(entry.value("job", ""));
        return seen;
    }

    Json lastJobParam() const
    {
        const Json log = sim.requestLog("dfe");
        // An empty log yields a null Json, so back() is never called on an empty array.
        return log.empty() ? Json() : log.back()["param"];
    }

    // A row of tbNFCe as a listing leaves it, for the handlers that only read it.
    void row(int numero, const std::string &status,
             const std::string &chave = "35240311222333000181650010000007011000000010")
    {
        // Written straight into the table with no service call. Emissao is a date with no time,
        // which the cancellation question then shows without one.
        auto &t = dm->tbNFCe;
        t.Append();
        t.FieldByName("Numero").SetAsInteger(numero);
        t.FieldByName("Emissao").SetAsDateTime(platform::encodeDate(2024, 3, 31));
        t.FieldByName("Status").SetAsString(status);
        t.FieldByName("Chave").SetAsString(chave);
        t.Post();
    }
};

} // namespace

TEST_F(NFCeWindow, PeriodSelectorsStartFromTheCurrentDate)
{
    const std::vector<std::string> months = {"JANEIRO",  "FEVEREIRO", "MARÇO",    "ABRIL",
                                             "MAIO",     "JUNHO",     "JULHO",    "AGOSTO",
                                             "SETEMBRO", "OUTUBRO",   "NOVEMBRO", "DEZEMBRO"};
    struct Case {
        int year, month, day;
        std::vector<std::string> years;
        const char *month_shown;
        const char *year_shown;
    };
    // 2026 lists every year from 2018 on, nine in all; 01/01/2018 lists only 2018; 31/12/2017
    // lists none and shows no year, though the month is still chosen.
    const Case cases[] = {
        {2026,
         3,
         10,
         {"2018", "2019", "2020", "2021", "2022", "2023", "2024", "2025", "2026"},
         "MARÇO",
         "2026"},
        {2018, 1, 1, {"2018"}, "JANEIRO", "2018"},
        {2017, 12, 31, {}, "DEZEMBRO", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        auto w = window(fixedDate(c.year, c.month, c.day));
        EXPECT_EQ(w->windowTitle().toStdString(), "Kelvora PDV");
        EXPECT_EQ(comboItems(w->eMes), months);
        EXPECT_EQ(w->eMes->currentText().toStdString(), c.month_shown);
        EXPECT_EQ(w->selectedMonth(), c.month);
        EXPECT_EQ(comboItems(w->eAno), c.years);
        EXPECT_EQ(w->eAno->currentText().toStdString(), c.year_shown);
    }

    // Before 2018 there is no year to list: asking raises, as a year that is no number does.
    auto w = window(fixedDate(2017, 12, 31));
    EXPECT_THROW(w->btConsultarClick(), platform::EConvertError);
}

TEST_F(NFCeWindow, F7ListsTheMonthAppliesItsEventsAndThenShowsTheWindow)
{
    // Both NFC-e are issued on 05/03/2024, and 701 is then cancelled through the data module with
    // an answered justification. The log and boxes are cleared so the runner sees only what F7
    // does.
    sim.setClock("2024-03-05T10:00:00");
    const auto kept = issue(700, "José da Conceição");
    const auto cancelled = issue(701);
    dm->ListarXML(IssuerCNPJ, "2024", 3);
    ASSERT_TRUE(dm->tbNFCe.Locate("Numero", {"701"}));
    m_boxes.answerInput("cliente desistiu da compra");
    dm->Cancelar(); // the table still shows it authorised, as the list was before
    sim.clearLog();
    m_boxes.clear();

    int shown = 0;
    // FuncoesDFe hands the listed window to the runner, which checks the state at that moment and
    // rejects it. The clock on 20/03/2024 gives month 3 and year 2024 in the request.
    TFormNFCe::FuncoesDFe(
        *dm, print, IssuerCNPJ,
        [&](QDialog &dialog) {
            ++shown;
            auto *w = dynamic_cast<TFormNFCe *>(&dialog);
            EXPECT_NE(w, nullptr);
            EXPECT_EQ(jobs(), (std::vector<std::string>{"nfce/ListXML", "nfce/ListEventXML"}))
                << "both lists are asked before the window shows";
            // The listing asks for the issuer, the window's month and year, and the store read
            // from the settings, lojanova here.
            EXPECT_EQ(lastJobParam(), (Json{{"corporateCode", IssuerCNPJ},
                                            {"month", 3},
                                            {"year", 2024},
                                            {"enterprise", "lojanova"}}));
            auto &t = dm->tbNFCe;
            EXPECT_EQ(t.RecordCount(), 2);
            EXPECT_TRUE(t.Locate("Chave", {cancelled.FKey}));
            EXPECT_EQ(t.FieldByName("Status").AsString(), "CANCELADO")
                << "events applied before the window shows";
            // The justification typed in lower case is stored upper-cased.
            EXPECT_EQ(t.FieldByName("Justificativa").AsString(), "CLIENTE DESISTIU DA COMPRA");
            EXPECT_TRUE(t.Locate("Chave", {kept.FKey}));
            EXPECT_EQ(t.FieldByName("Status").AsString(), "AUTORIZADO");
            EXPECT_EQ(t.FieldByName("Cliente").AsString(), "José da Conceição");

            // The grid shows the table, and the row picked in it is the one printed.
            std::vector<std::string> titles;
            for (const auto &column : w->DBGrid1->columns())
                titles.push_back(column.title.toStdString());
            EXPECT_EQ(titles,
                      (std::vector<std::string>{"Numero", "Emissao", "CPFCNPJ", "Cliente", "UF", "Status",
                                                "Protocolo", "Chave", "CD", "Total", "Justificativa"}));
            EXPECT_EQ(w->DBGrid1->cellText(1, 0).toStdString(), "701");
            EXPECT_EQ(w->DBGrid1->cellText(1, 5).toStdString(), "CANCELADO");
            // Row 0 is 700, authorised, and prints; row 1 is 701, cancelled, and is refused with a
            // message, so exactly one request reaches the printer.
            w->DBGrid1->selectRow(0);
            w->Imprimir1->trigger();
            w->DBGrid1->selectRow(1);
            w->Imprimir1->trigger();
            EXPECT_EQ(print.requests,
                      (std::vector<std::pair<std::string, std::string>>{{kept.FKey, "DANFE"}}));
            EXPECT_EQ(m_boxes.texts(), std::vector<std::string>{TFormNFCe::NaoPodeSerImpressa});
            return int(QDialog::Rejected);
        },
        fixedDate(2024, 3, 20));
    EXPECT_EQ(shown, 1);
}

TEST_F(NFCeWindow, F7StillOpensEmptyWhenTheListingFails)
{
    sim.setClock("2024-03-05T10:00:00");
    issue(700);

    struct Case {
        const char *what;
        TFormNFCe::Clock clock;
        bool serviceDown;
    };
    // Two ways the listing fails: the service is down, or the date is before 2018, which leaves no
    // year to list.
    const Case cases[] = {
        {"service down", fixedDate(2024, 3, 20), true},
        {"no year to list", fixedDate(2017, 6, 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case first lists March 2024 again, so the one row present proves that the failed F7
        // listing emptied the table.
        dm->ListarXML(IssuerCNPJ, "2024", 3);
        ASSERT_EQ(dm->tbNFCe.RecordCount(), 1);
        m_boxes.clear();
        if (c.serviceDown)
            sim.serviceDown("dfe");
        int shown = 0;
        TFormNFCe::FuncoesDFe(
            *dm, print, IssuerCNPJ,
            [&](QDialog &dialog) {
                ++shown;
                EXPECT_EQ(m_boxes.boxes().size(), 1u) << "the error is shown first";
                EXPECT_EQ(dm->tbNFCe.RecordCount(), 0) << "no rows left from another listing";
                EXPECT_EQ(QApplication::overrideCursor(), nullptr)
                    << "the wait ended with the failed listing";
                sim.serviceUp("dfe");
                // The window still reaches the service.
                dynamic_cast<TFormNFCe &>(dialog).StatusdoServio1->trigger();
                return int(QDialog::Rejected);
            },
            c.clock);
        EXPECT_EQ(shown, 1);
        // Two boxes in all: the listing's error first, then the service status asked inside the
        // runner.
        ASSERT_EQ(m_boxes.boxes().size(), 2u);
        EXPECT_EQ(m_boxes.boxes()[0].caption, app::MessageBoxes::kErrorCaption);
        EXPECT_EQ(m_boxes.boxes()[0].icon, ScriptedMessageBoxes::Icon::Error);
        if (c.serviceDown) {
            // rfind with position 0 tests that the text starts with that prefix.
            EXPECT_EQ(m_boxes.boxes()[0].text.rfind("serviço fora do ar / conexão recusada (", 0), 0u)
                << m_boxes.boxes()[0].text;
        }
        EXPECT_EQ(m_boxes.boxes()[1].text, "Serviço em Operação");
    }
}

TEST_F(NFCeWindow, PrintingOnlyAnAuthorisedNFCe)
{
    auto w = window();
    struct Case {
        const char *status;
        bool printed;
    };
    // Status is compared without case, since "autorizado" prints too; an empty status and
    // CANCELADO are refused.
    const Case cases[] = {{"", false}, {"CANCELADO", false}, {"AUTORIZADO", true}, {"autorizado", true}};
    int number = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        print.requests.clear();
        m_boxes.clear();
        // Each number gives its own key, e.g. number 3 ends in "1000000003", so a request is
        // matched to its row.
        const std::string key = "352403112223330001816500100000000" + std::to_string(1000000000 + number);
        row(number++, c.status, key);
        w->Imprimir1Click();
        if (c.printed) {
            EXPECT_EQ(print.requests, (std::vector<std::pair<std::string, std::string>>{{key, "DANFE"}}));
            EXPECT_TRUE(m_boxes.boxes().empty());
        } else {
            EXPECT_TRUE(print.requests.empty());
            ASSERT_EQ(m_boxes.boxes().size(), 1u);
            EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");
            EXPECT_EQ(m_boxes.boxes()[0].text, "Esta NFC-e não pode ser impressa.");
        }
    }

    // Without DANFE printing in the build the operator is told so, and the window stays.
    m_boxes.clear();
    // With unavailablePrintRequest as the printer, the print action shows UnavailableMessage as an
    // error box and prints nothing.
    TFormNFCe plain(*dm, app::unavailablePrintRequest(), IssuerCNPJ, fixedDate(2024, 3, 10));
    plain.Imprimir1->trigger();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].icon, ScriptedMessageBoxes::Icon::Error);
    EXPECT_EQ(m_boxes.boxes()[0].text, app::UnavailableMessage);
}

// The list's print prints the NFC-e of the row picked, never another one the service answers
// with: the operator reads which key was asked for and which came, the window stays, and the
// print asked again prints the row's own receipt.
TEST_F(NFCeWindow, PrintingNeverPrintsAnotherNFCeThanTheRows)
{
    sim.setClock("2024-03-05T10:00:00");
    const std::string first = issue(700).FKey;
    const std::string second = issue(701).FKey;
    dm->ListarXML(IssuerCNPJ, "2024", 3);
    const std::string pdf = (m_folder / "recibo.pdf").string();
    // The real TdmPrincipalPrint writes to this PDF path, so whether the file exists, and what it
    // says, shows what reached the printer.
    dm->FPrinter = pdf;
    app::TdmPrincipalPrint printer(*dm);
    TFormNFCe w(*dm, printer, IssuerCNPJ, fixedDate(2024, 3, 10));
    ASSERT_TRUE(dm->tbNFCe.Locate("Chave", {second}));

    const PreviewCloser closer;
    // The simulator answers the XML request with another NFC-e's XML, the first one issued, while
    // 701 is the row selected.
    sim.force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"serveOther", true}});
    m_boxes.clear();
    w.Imprimir1->trigger();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].icon, ScriptedMessageBoxes::Icon::Error);
    EXPECT_EQ(m_boxes.boxes()[0].text, "O XML recebido não é o da NFC-e pedida: pedida a chave " + second +
                                           ", recebida a chave " + first + "; o DANFE não foi impresso.");
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "nothing reached the printer";
    EXPECT_EQ(closer.previews(), 0);

    m_boxes.clear();
    // The second print is expected to print 701's own receipt in a single preview, so the forced
    // answer does not carry over to it.
    w.Imprimir1->trigger();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(closer.previews(), 1);
    std::string digits;
    // Only digits are kept from the PDF's text, so each key is found whatever spacing or grouping
    // the receipt prints it with.
    for (const char c : ReceiptPdf::run("pdftotext", {QString::fromStdString(pdf), "-"}))
        if (c >= '0' && c <= '9')
            digits += c;
    EXPECT_NE(digits.find(second), std::string::npos) << digits;
    EXPECT_EQ(digits.find(first), std::string::npos) << digits;
}

TEST_F(NFCeWindow, EMailOfTheSelectedNFCe)
{
    // Issued at 22:30 on the last day of March. The window is set to December 2026, yet the mail
    // request carries month 3 and year 2024 from the row.
    sim.setClock("2024-03-31T22:30:00");
    const auto sale = issue(700);
    dm->ListarXML(IssuerCNPJ, "2024", 3);
    // The window shows another month: the row's own date gives the period.
    auto w = window(fixedDate(2026, 12, 1));
    sim.clearLog();

    // The address is asked in an input box, then a warning box shows the service's answer.
    m_boxes.answerInput("jose@example.com");
    w->Enviar1Click();
    EXPECT_EQ(jobs(), std::vector<std::string>{"nfce/SendMail"});
    EXPECT_EQ(lastJobParam(), (Json{{"key", sale.FKey},
                                    {"address", "jose@example.com"},
                                    {"month", 3},
                                    {"year", 2024},
                                    {"enterprise", "lojanova"}}));
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[0].kind, ScriptedMessageBoxes::Kind::Input);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Enviar NFC-e por e-mail");
    EXPECT_EQ(m_boxes.boxes()[0].text, "e-Mail");
    EXPECT_EQ(m_boxes.boxes()[1].caption, "Aviso");
    EXPECT_EQ(m_boxes.boxes()[1].icon, ScriptedMessageBoxes::Icon::Warning);
    EXPECT_EQ(m_boxes.boxes()[1].text, "E-mail enviado para jose@example.com");

    // Giving up sends nothing and says nothing more.
    sim.clearLog();
    m_boxes.clear();
    m_boxes.answerInput(std::nullopt);
    w->Enviar1Click();
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(m_boxes.boxes().size(), 1u);

    // An empty address confirmed is sent, and the service's answer shown.
    m_boxes.clear();
    m_boxes.answerInput("");
    w->Enviar1Click();
    EXPECT_EQ(jobs(), std::vector<std::string>{"nfce/SendMail"});
    EXPECT_EQ(lastJobParam()["address"], "");
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    // The service's answer is shown as it comes, here ending in the empty address.
    EXPECT_EQ(m_boxes.boxes()[1].text, "Endereço de e-mail inválido: ");

    // A row that is not authorised is refused without asking.
    sim.clearLog();
    m_boxes.clear();
    // Editing the status in place makes the selected row cancelled; the refusal comes before any
    // input box.
    dm->tbNFCe.Edit();
    dm->tbNFCe.FieldByName("Status").SetAsString("CANCELADO");
    dm->tbNFCe.Post();
    w->Enviar1Click();
    EXPECT_TRUE(jobs().empty());
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso");
    EXPECT_EQ(m_boxes.boxes()[0].icon, ScriptedMessageBoxes::Icon::Warning);
    EXPECT_EQ(m_boxes.boxes()[0].text, "NFC-e 700 não pode ser enviada.");
}

TEST_F(NFCeWindow, ServiceMessagesAreCutAt199Characters)
{
    sim.setClock("2024-03-05T10:00:00");
    issue(700);
    dm->ListarXML(IssuerCNPJ, "2024", 3);
    auto w = window();

    std::string accented;
    // ã takes two bytes in UTF-8, so 250 of them are 500 bytes and the first 199 characters are
    // 398 bytes: the cut counts characters, not bytes.
    for (int i = 0; i < 250; ++i)
        accented += "ã";
    struct Case {
        const char *job;
        std::string motive;
        std::string shown;
    };
    // Motives of 199 characters or fewer stay whole; 200 and 250 lose everything past 199;
    // SendMail is cut the same way as Status.
    const Case cases[] = {
        {"nfce/Status", std::string(250, 'x'), std::string(199, 'x')},
        {"nfce/Status", std::string(199, 'x'), std::string(199, 'x')},
        {"nfce/Status", std::string(200, 'x'), std::string(199, 'x')},
        {"nfce/Status", "Serviço em Operação.", "Serviço em Operação."},
        {"nfce/Status", accented, accented.substr(0, 199 * 2)},
        {"nfce/SendMail", std::string(250, 'y'), std::string(199, 'y')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.job + (" " + std::to_string(c.motive.size())));
        m_boxes.clear();
        // Forces status 107 with the case's motive for requests of the case's job, so the warning
        // box shows that motive.
        sim.force({{"service", "dfe"}, {"match", c.job}, {"stat", 107}, {"motive", c.motive}});
        if (std::string(c.job) == "nfce/SendMail") {
            m_boxes.answerInput("jose@example.com");
            w->Enviar1->trigger();
        } else {
            w->StatusdoServio1->trigger();
        }
        ASSERT_FALSE(m_boxes.boxes().empty());
        EXPECT_EQ(m_boxes.boxes().back().caption, "Aviso");
        EXPECT_EQ(m_boxes.boxes().back().text, c.shown);
    }
}

TEST_F(NFCeWindow, CancellingRefreshesTheListWithTheEvent)
{
    sim.setClock("2024-03-05T10:00:00");
    issue(700);
    const auto sale = issue(701);
    auto w = window();
    dm->ListarXML(IssuerCNPJ, w->selectedYear(), w->selectedMonth());
    ASSERT_TRUE(dm->tbNFCe.Locate("Numero", {"701"}));
    sim.clearLog();

    // Yes to the confirmation and a justification for the input. Cancel is then followed by both
    // listings, so the table shows the event at once.
    m_boxes.answerQuestion(true);
    m_boxes.answerInput("cliente desistiu da compra");
    w->Cancelar1->trigger();
    EXPECT_EQ(jobs(), (std::vector<std::string>{"nfce/Cancel", "nfce/ListXML", "nfce/ListEventXML"}));
    auto &t = dm->tbNFCe;
    EXPECT_EQ(t.RecordCount(), 2);
    ASSERT_TRUE(t.Locate("Chave", {sale.FKey}));
    EXPECT_EQ(t.FieldByName("Status").AsString(), "CANCELADO");
    EXPECT_EQ(t.FieldByName("Justificativa").AsString(), "CLIENTE DESISTIU DA COMPRA");
    ASSERT_TRUE(t.Locate("Numero", {"700"}));
    EXPECT_EQ(t.FieldByName("Status").AsString(), "AUTORIZADO");
    EXPECT_EQ(m_boxes.texts().back(), TdmPrincipalServices::CanceladaComSucesso);

    // A cancelled row asks nothing and posts no cancellation; the list is still reloaded.
    ASSERT_TRUE(t.Locate("Numero", {"701"}));
    sim.clearLog();
    m_boxes.clear();
    w->Cancelar1->trigger();
    EXPECT_TRUE(m_boxes.boxes().empty());
    EXPECT_EQ(jobs(), (std::vector<std::string>{"nfce/ListXML", "nfce/ListEventXML"}));

    // "Consultar" lists the NFC-e again without their events.
    sim.clearLog();
    w->btConsultar->click();
    // Without the event list the status of 701 comes back empty.
    EXPECT_EQ(jobs(), std::vector<std::string>{"nfce/ListXML"});
    ASSERT_TRUE(t.Locate("Chave", {sale.FKey}));
    EXPECT_EQ(t.FieldByName("Status").AsString(), "");
}

// A cancelled NFC-e cannot be brought back: before the justification the operator is shown which
// one the cancellation takes (number, date and time, total, customer), and Enter keeps it.
TEST_F(NFCeWindow, TheCancellationNamesTheNFCeItCancels)
{
    sim.setClock("2024-03-05T14:22:31");
    const auto named = issue(457, "José da Conceição");
    const auto walkIn = issue(458);
    auto w = window();
    dm->ListarXML(IssuerCNPJ, w->selectedYear(), w->selectedMonth());
    const struct {
        int numero;
        const char *question;
        bool yes;
    } cases[] = {
        {457,
         "NFC-e 457, emitida em 05/03/2024 14:22\rTotal: R$ 18,90\rCliente: José da Conceição (CPF "
         "529.982.247-25)\r\rConfirma o cancelamento desta NFC-e?",
         false},
        {458,
         "NFC-e 458, emitida em 05/03/2024 14:22\rTotal: R$ 18,90\rCliente: não identificado\r\rConfirma o "
         "cancelamento desta NFC-e?",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.numero);
        ASSERT_TRUE(dm->tbNFCe.Locate("Numero", {std::to_string(c.numero)}));
        m_boxes.clear();
        sim.clearLog();
        m_boxes.answerQuestion(c.yes);
        m_boxes.answerInput("cliente desistiu da compra");
        w->Cancelar1->trigger();
        ASSERT_FALSE(m_boxes.boxes().empty());
        const auto &asked = m_boxes.boxes()[0];
        EXPECT_EQ(asked.kind, ScriptedMessageBoxes::Kind::Question);
        EXPECT_EQ(asked.caption, "Confirmação");
        EXPECT_EQ(asked.text, c.question);
        // No is the default answer, so Enter declines the cancellation.
        EXPECT_EQ(asked.byDefault, app::MessageBoxes::Answer::No);
        if (!c.yes) {
            EXPECT_EQ(m_boxes.boxes().size(), 1u) << "no justification is asked";
            EXPECT_TRUE(jobs().empty());
            continue;
        }
        ASSERT_GE(m_boxes.boxes().size(), 2u);
        EXPECT_EQ(m_boxes.boxes()[1].text, "Justificativa");
        ASSERT_FALSE(jobs().empty());
        EXPECT_EQ(jobs().front(), "nfce/Cancel");
        // The Cancel request carries the key of 458, the NFC-e that was confirmed.
        EXPECT_EQ(sim.requestLog("dfe").front()["param"]["key"], walkIn.FKey);
    }
    ASSERT_TRUE(dm->tbNFCe.Locate("Chave", {named.FKey}));
    // Declining left 457 authorised.
    EXPECT_EQ(dm->tbNFCe.FieldByName("Status").AsString(), "AUTORIZADO");

    // A row known only by its date names that.
    dm->tbNFCe.EmptyDataSet();
    row(459, "AUTORIZADO");
    m_boxes.clear();
    w->Cancelar1->trigger();
    ASSERT_FALSE(m_boxes.boxes().empty());
    EXPECT_EQ(m_boxes.boxes()[0].text.rfind("NFC-e 459, emitida em 31/03/2024\r", 0), 0u)
        << m_boxes.boxes()[0].text;
}

// Tab and Shift+Tab leave the list for the window's other controls: the NFC-e selected, the one
// the menu acts on, stays selected.
TEST_F(NFCeWindow, TabLeavesTheListWithoutMovingTheSelection)
{
    sim.setClock("2024-03-05T10:00:00");
    issue(457);
    issue(458);
    auto w = window();
    dm->ListarXML(IssuerCNPJ, w->selectedYear(), w->selectedMonth());
    w->show();
    w->activateWindow();
    // The window is shown and activated, and events are processed, so the grid can take real
    // focus.
    QApplication::processEvents();
    for (const int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
        SCOPED_TRACE(key);
        w->DBGrid1->setFocus();
        w->DBGrid1->selectRow(1);
        ASSERT_EQ(dm->tbNFCe.FieldByName("Numero").AsInteger(), 458);
        ASSERT_EQ(QApplication::focusWidget(), w->DBGrid1);
        // Backtab is sent with Shift held, as a real Shift+Tab arrives.
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(w->DBGrid1, &press);
        EXPECT_NE(QApplication::focusWidget(), w->DBGrid1);
        // The table's current record is still 458 after focus has moved.
        EXPECT_EQ(dm->tbNFCe.FieldByName("Numero").AsInteger(), 458);
    }
}

TEST_F(NFCeWindow, ConfigurationDialogFromTheMenu)
{
    auto w = window();
    int shown = 0;
    // runModal is replaced, so the configuration dialog is inspected and rejected instead of
    // shown. Its host and store fields start from the data module's FHost and FEnterprise.
    w->runModal = [&](QDialog &dialog) {
        ++shown;
        auto *config = dynamic_cast<app::TFormConfig *>(&dialog);
        EXPECT_NE(config, nullptr);
        if (config) {
            EXPECT_EQ(config->eHost->text().toStdString(), dm->FHost);
            EXPECT_EQ(config->eCD->text().toStdString(), dm->FEnterprise);
        }
        return int(QDialog::Rejected);
    };
    w->Configuraes1->trigger();
    EXPECT_EQ(shown, 1);
    // Rejecting the dialog shows no message.
    EXPECT_TRUE(m_boxes.boxes().empty());
}
