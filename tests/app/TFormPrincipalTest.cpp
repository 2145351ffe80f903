/*
 * Tests the point-of-sale main window: first its amount helpers (parsing, formatting, cent
 * rounding and exact sums), then the sale screen driven through keystrokes against a shared
 * service simulator. The SaleScreen fixture writes a config that points at the simulator. It
 * builds a data module either online (config read, connection checked, login fields set) or
 * offline (only enterprise and user set), then opens a SaleWindow that records the other pages'
 * operations instead of running them. The key helpers send each key to whatever widget has the
 * focus, so every test follows the focus the window moves on Enter. Message boxes go through
 * m_boxes: answers queued on it before a key is pressed decide each question, and every box shown
 * is kept for checking. The window is built on a reference to the data module, so it is always
 * dropped before the module is replaced or destroyed.
 */
#include "ExeFolderTest.h"

#include "app/PrintRequest.h"
#include "app/emission/SaleAmounts.h"
#include "app/Startup.h"
#include "app/TDBGrid.h"
#include "app/TFormLogin.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "app/TdmPrincipalTables.h"
#include "platform/Exception.h"
#include "tests/support/LocaleGuard.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using app::TdmPrincipalServices;
using app::TdmPrincipalTables;
using app::TFormPrincipal;
using testsupport::PlatformSim;
using Json = nlohmann::ordered_json;

namespace
{

// The sale window with the operations of the other pages recorded instead of run, and the end
// of the program recorded instead of done.
class SaleWindow : public TFormPrincipal
{
public:
    using TFormPrincipal::TFormPrincipal;

    // Each recorded operation stands in for a whole page, so the key-map test can compare the list
    // of names with what every shortcut should start.
    void ListarVendas() override { calls.push_back("ListarVendas"); }
    void FecharVenda() override { calls.push_back("FecharVenda"); }
    void ListarVendedores() override { calls.push_back("ListarVendedores"); }
    void IdentificarCliente() override { calls.push_back("IdentificarCliente"); }
    void FuncoesDFe() override { calls.push_back("FuncoesDFe"); }
    void ListarProdutos() override
    {
        calls.push_back("ListarProdutos");
        ShowPage(pgProdutos);
    }

    std::vector<std::string> calls;
    // Counts calls to TerminateApplication, so an F12 answered Yes can be checked without ending
    // the test process.
    int terminated = 0;

protected:
    // Overridden so that confirming the exit question leaves the test running and only bumps the
    // counter.
    void TerminateApplication() override { ++terminated; }
};

// Reads the whole file in binary, so two reads of a local copy can be compared byte for byte to
// tell whether an open rewrote it.
std::string bytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the default end-of-stream iterator, so the string takes every byte up
    // to the end of the file.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns the field's QString into a UTF-8 std::string, so it can be compared with the accented
// literals in the expectations.
std::string text(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

std::string text(const QLabel *label)
{
    return label->text().toStdString();
}

// The five local copies an online open writes into the executable folder and an offline open reads
// back; two tests check all of them at once.
const char *const kOfflineCopies[] = {"Emitente.dat", "produtos.dat", "Vendedores.dat",
                                      "CrtCredenciadora.dat", "CrtBandeira.dat"};

class SaleScreen : public ExeFolderTest
{
protected:
    // Every test shares one simulator, so SetUp resets it before each test; tables, forced replies
    // and logs changed by one test must not reach the next.
    const PlatformSim &sim = PlatformSim::shared();
    // Built by online() or offline(); the window keeps a reference to it, so it must outlive the
    // window.
    std::unique_ptr<TdmPrincipalServices> dm;
    std::unique_ptr<SaleWindow> w;

    // The base SetUp runs first. The config is written in INI form with CRLF line ends and names
    // the simulator's data host, the store "lojanova" that the checked routes contain, and the
    // document service's CA file, host and port.
    void SetUp() override
    {
        ExeFolderTest::SetUp();
        sim.reset();
        writeConfig("[Default]\r\nHost=" + sim.dataHost() + "\r\nStore=lojanova\r\nCAFile=" +
                    sim.endpoints().caFile + "\r\nHostDFe=" + sim.endpoints().host +
                    "\r\nPortDFe=" + std::to_string(sim.endpoints().dfePort) + "\r\n");
    }
    // The window goes before the data module because it was built on a reference to it; the
    // reverse order would leave the window pointing at a freed module.
    void TearDown() override
    {
        w.reset();
        dm.reset();
        ExeFolderTest::TearDown();
    }

    // The data module as the login leaves it.
    void online()
    {
        // Any earlier window is dropped before its data module is replaced.
        w.reset();
        dm = std::make_unique<TdmPrincipalServices>();
        // GetConfig reads the file SetUp wrote. ASSERT here only leaves this helper, so a failure
        // marks the test but the caller goes on.
        ASSERT_TRUE(dm->GetConfig());
        ASSERT_TRUE(dm->dataServiceConnected());
        // Sets the online flag and the user the way a successful login leaves them.
        dm->FOnLine = true;
        dm->FUser = "caixa";
    }
    void offline()
    {
        // No config is read and nothing connects. Only the enterprise and the user are set, so the
        // window has to work from the local copies, and the status bar and file names still show
        // the store.
        w.reset();
        dm = std::make_unique<TdmPrincipalServices>();
        dm->FEnterprise = "lojanova";
        dm->FUser = "caixa";
    }

    // Each call builds a new window, so everything loaded at construction (issuer, tables, copies,
    // combos) runs again against the current simulator state and files.
    SaleWindow &open()
    {
        w.reset();
        w = std::make_unique<SaleWindow>(*dm);
        // A fixed size makes the body and panel widths that the page-switch test compares
        // repeatable.
        w->resize(1280, 800);
        w->show();
        w->activateWindow();
        // Lets the show and activation events be handled before the focus is set, so the focus
        // lands on a visible, active window.
        QApplication::processEvents();
        // The key helpers send to the focused widget, so every test starts typing in the code
        // field.
        w->eCodigo->setFocus();
        return *w;
    }

    // The window ready for item entry against the simulator.
    SaleWindow &openOnline()
    {
        online();
        return open();
    }

    // The cashier's keyboard: every key goes to the control that has the focus.
    static void key(int code, const QString &typed = {})
    {
        // Fails the test and sends nothing when no widget has the focus, rather than sending to
        // null.
        QWidget *target = QApplication::focusWidget();
        EXPECT_NE(target, nullptr);
        if (!target)
            return;
        // The typed text travels with the key code, so line edits insert the character and the
        // window's key handlers still see the code.
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, typed);
        QApplication::sendEvent(target, &release);
    }
    static void type(const std::string &chars)
    {
        // The key code is the upper-case character's code, which matches Qt's key codes for
        // letters and digits; the text keeps the original case. For example, 'a' is sent as key
        // 0x41 with text "a".
        for (const QChar c : QString::fromStdString(chars))
            key(c.toUpper().unicode(), QString(c));
    }
    // Return carries "\r" as its text, as a real keyboard sends it.
    static void enter() { key(Qt::Key_Return, QStringLiteral("\r")); }

    // The code typed over whatever the field held, and Enter.
    void lookUp(const std::string &code)
    {
        w->eCodigo->setFocus();
        // The old code is selected first, so the typed code replaces it instead of being appended.
        w->eCodigo->selectAll();
        type(code);
        enter();
    }
    // A whole item: the code and Enter, the quantity (when given) and Enter, the price (when
    // given) and Enter.
    void ringUp(const std::string &code, const std::string &quantity = {}, const std::string &price = {})
    {
        // After the lookup the focus shows whether the quantity can be typed. For a product whose
        // quantity is disabled the window goes straight to the price, and giving a quantity for it
        // is a mistake in the test.
        lookUp(code);
        if (QApplication::focusWidget() == w->eQuantidade) {
            type(quantity);
            enter();
        } else {
            ASSERT_TRUE(quantity.empty()) << code;
        }
        // A lookup that failed leaves the focus on the code, and this stops the helper there. An
        // empty price still presses Enter, which accepts the price the lookup filled in.
        ASSERT_EQ(QApplication::focusWidget(), w->ePreco) << code;
        type(price);
        enter();
    }

    // Finds the grid column whose field name matches, with the last match winning. Then reads its
    // cell text for as many rows as the sale table holds, so the values come out formatted as the
    // grid shows them.
    std::vector<std::string> column(const std::string &field) const
    {
        std::vector<std::string> out;
        int index = -1;
        for (std::size_t i = 0; i < w->DBGrid1->columns().size(); ++i)
            if (w->DBGrid1->columns()[i].fieldName == field)
                index = static_cast<int>(i);
        for (int row = 0; row < w->tbVenda.RecordCount(); ++row)
            out.push_back(w->DBGrid1->cellText(row, index).toStdString());
        return out;
    }
    using Strings = std::vector<std::string>;
};

} // namespace

// The parser keeps digits and a single comma as the decimal mark and drops everything else, the
// minus sign included ("-3,00" gives 3.0). Text with no digit or more than one comma throws.
TEST(SaleAmounts, StrFloatKeepsDigitsAndTheCommaOnly)
{
    // Run under each test locale, so parsing and formatting must not depend on the process's C
    // locale.
    for (const char *name : TestLocales) {
        LocaleGuard locale(name);
        struct Case {
            const char *text;
            double value;
        } cases[] = {
            {"", 0},
            {"2.345,67", 2345.67},
            {"R$ 12,50", 12.5},
            {"0,30", 0.3},
            {",5", 0.5},
            {"18,90", 18.9},
            {"1.000", 1000},
            {"  7 ", 7},
            {"-3,00", 3.0},
            {"999.999.999,99", 999999999.99},
        };
        // Compared with ==, so the parse must produce exactly the double the literal gives. For
        // example, "2.345,67" drops the dot and reads the comma as the decimal mark, giving
        // 2345.67.
        for (const auto &c : cases)
            EXPECT_EQ(TFormPrincipal::StrFloat(c.text), c.value) << name << " '" << c.text << "'";
        for (const char *bad : {"1,2,3", "abc", ",", "R$", " ", ",,"})
            EXPECT_THROW(TFormPrincipal::StrFloat(bad), platform::EConvertError)
                << name << " '" << bad << "'";
    }
    // The exception's text is checked once, outside the locale loop: the window shows it to the
    // cashier as it stands.
    try {
        TFormPrincipal::StrFloat("1,2,3");
        FAIL();
    } catch (const platform::EConvertError &e) {
        EXPECT_STREQ(e.what(), "'1,2,3' não é um valor de ponto flutuante válido");
    }
}

// Amounts are shown with a dot every three digits and a comma before two decimals. Products and
// sums are rounded to cents, so results equal the decimal literal exactly.
TEST(SaleAmounts, BrazilianDisplayAndExactSums)
{
    for (const char *name : TestLocales) {
        LocaleGuard locale(name);
        struct Case {
            double value;
            const char *mask;
            const char *shown;
        } cases[] = {
            {2345.67, app::FormatValor, "2.345,67"},
            {0, app::FormatValor, "0,00"},
            {18.9, app::FormatValor, "18,90"},
            {2.675, app::FormatValor, "2,68"},
            {1234567.891, app::FormatValor, "1.234.567,89"},
            {123456789012.5, app::FormatValorLongo, "123.456.789.012,50"},
            {0.3, app::FormatValorLongo, "0,30"},
        };
        // The case of 2.675 expects "2,68" even though the binary double for 2.675 lies just under
        // it, so formatting has to round the decimal amount and not the binary one.
        for (const auto &c : cases)
            EXPECT_EQ(app::formatAmount(c.value, c.mask), c.shown) << name << " " << c.value;
    }

    // Plain 3 * 0.1 is 0.30000000000000004 in doubles; expecting exactly 0.3 shows the item total
    // is brought back to whole cents.
    EXPECT_EQ(TFormPrincipal::GetTotalItem(3, 0.1), 0.3);
    EXPECT_EQ(TFormPrincipal::GetTotalItem(2, 2345.67), 4691.34);
    EXPECT_EQ(TFormPrincipal::GetTotalItem(0, 18.9), 0);
    // Three additions of 0.1 still equal 0.3 exactly, and 0.3 - (0.1 + 0.2) gives 0, because each
    // step is taken in cents.
    EXPECT_EQ(app::addAmounts(app::addAmounts(0.1, 0.1), 0.1), 0.3);
    EXPECT_EQ(app::subtractAmounts(0.3, app::addAmounts(0.1, 0.2)), 0);
    // The comparison is made in cents: 2.499 rounds to 250 cents, the same as 2.50, so it compares
    // equal; 2.49 is 249 cents and compares lower.
    EXPECT_EQ(app::compareCents(2.499, 2.50), 0);
    EXPECT_EQ(app::compareCents(2.49, 2.50), -1);
    // By default a half cent rounds away from zero: 1.005 gives 101 cents although its double lies
    // just below 1.005.
    EXPECT_EQ(app::roundedCents(1.005), 101);
    // The payment page sends halves to the even cent; anything off the half rounds to nearest.
    struct Half {
        double amount;
        std::int64_t awayFromZero, toEven;
    } halves[] = {
        {1.005, 101, 100}, {1.015, 102, 102}, {2.675, 268, 268}, {0.125, 13, 12},
        {-0.125, -13, -12}, {0.1251, 13, 13}, {0.1249, 12, 12}, {0.0, 0, 0},
    };
    for (const auto &h : halves) {
        EXPECT_EQ(app::roundedCents(h.amount, app::Halves::AwayFromZero), h.awayFromZero) << h.amount;
        EXPECT_EQ(app::roundedCents(h.amount, app::Halves::ToEven), h.toEven) << h.amount;
    }
    // Under to-even rounding 0.125 is 12 cents, the same as 0.12.
    EXPECT_EQ(app::compareCents(0.125, 0.12, app::Halves::ToEven), 0);
    // Beyond what money holds: an error, never a wrapped-around amount.
    EXPECT_THROW(TFormPrincipal::GetTotalItem(2147483647, 999999999.99), platform::EConvertError);
    EXPECT_THROW(app::addAmounts(9.0e14, 9.0e14), platform::EConvertError);
}

// An online open fills the issuer header, the status bar and the free-cashier display. It asks the
// data service five routes in a fixed order, writes each local copy and fills the card combos.
TEST_F(SaleScreen, CreatedOnlineLoadsTheIssuerAndTheTablesAndKeepsCopies)
{
    online();
    // The log is cleared after the module connects, so only the requests made by opening the
    // window are counted.
    sim.clearLog();
    SaleWindow &win = open();

    EXPECT_EQ(win.windowTitle().toStdString(), "Kelvora PDV");
    EXPECT_EQ(text(win.eRazaoSocial), "Loja Nova Comércio de Utilidades Ltda");
    EXPECT_EQ(text(win.eCNPJ), "11222333000181");
    EXPECT_EQ(text(win.eIE), "110042490");
    EXPECT_EQ(text(win.eTelefone), "1133334444");
    EXPECT_EQ(text(win.eEndereco), "Avenida Paulista, 1000 - Bela Vista - São Paulo/SP");
    EXPECT_EQ(win.FEmitente->FID, 1);
    EXPECT_EQ(win.FEmitente->FZipCode, 1310100);
    EXPECT_EQ(win.FEmitente->FCodeCity, 3550308);
    EXPECT_EQ(win.FEmitente->FCRT, 3);
    EXPECT_EQ(win.FEmitente->FComplement, "Loja 2");
    EXPECT_EQ(win.FEmitente->FTrade, "Loja Nova");
    EXPECT_EQ(win.FCliente->FID, 0);

    Strings panels;
    for (QLabel *panel : win.StatusBar1)
        panels.push_back(text(panel));
    // The panels pair a caption with a value: user, store and mode, upper-cased where shown,
    // followed by one empty panel.
    EXPECT_EQ(panels, (Strings{"USUÁRIO:", "CAIXA", "CD:", "LOJANOVA", "MODO:", "On-Line", ""}));
    EXPECT_EQ(text(win.eDisplay), "CAIXA LIVRE");
    EXPECT_EQ(win.FStatus, app::ssLivre);
    EXPECT_FALSE(win.FOpen);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    // The panel's width at open is kept in FBodyLeftWidth; leaving a list page restores it later.
    EXPECT_EQ(win.FBodyLeftWidth, win.BodyLeft->width());

    Strings routes;
    for (const Json &r : sim.requestLog("data"))
        routes.push_back(r["route"].get<std::string>());
    // The order is part of the contract: issuer, products, sellers, card acquirers, card brands.
    EXPECT_EQ(routes, (Strings{"standard/lojanova/viewemitente", "standard/lojanova/viewprodutovarejo",
                               "compare/lojanova/vendedores/balcao/s",
                               "compare/lojanova/cartaocredenciadora/enable/s",
                               "compare/lojanova/cartaobandeira/enable/s"}));
    for (const char *copy : kOfflineCopies)
        EXPECT_TRUE(std::filesystem::is_regular_file(m_folder / copy)) << copy;
    EXPECT_EQ(dm->rvProdutos.RecordCount(), 6);
    // The window holds one row fewer than the simulator's sellers table, so one row of that table
    // is not returned for this route.
    EXPECT_EQ(dm->rvVendedores.RecordCount(),
              static_cast<int>(sim.table("lojanova", "vendedores").size()) - 1);

    // Enabled brands in table order, none picked; the one enabled acquirer picked.
    Strings brands;
    for (int i = 0; i < win.eBandeira->count(); ++i)
        brands.push_back(win.eBandeira->itemText(i).toStdString());
    EXPECT_EQ(brands, (Strings{"VISA", "MASTERCARD"}));
    // Several enabled brands: none is chosen for the cashier.
    EXPECT_EQ(win.eBandeira->currentIndex(), -1);
    // A single enabled acquirer is chosen at once, so the cashier need not pick it.
    EXPECT_EQ(win.eRede->count(), 1);
    EXPECT_EQ(win.eRede->currentText().toStdString(), "REDE PAGAMENTOS");
}

// A reload that fails must leave the previous local copy as it was, while the other tables refresh
// their own copies.
TEST_F(SaleScreen, AFailedReloadKeepsTheOfflineCopyAsItWas)
{
    online();
    open();
    // Snapshots of both copies from the first open, to compare after the next one.
    const std::string products = bytes(m_folder / "produtos.dat");
    const std::string sellers = bytes(m_folder / "Vendedores.dat");
    ASSERT_FALSE(products.empty());

    // The service's sellers change; its product list fails.
    Json rows = sim.table("lojanova", "vendedores");
    // Removing one seller changes the sellers answer, so its copy must be rewritten while the
    // failed product copy must not be.
    rows.erase(rows.begin());
    sim.setTable("lojanova", "vendedores", rows);
    // The product route answers 500 with an HTML body instead of rows.
    sim.force({{"service", "data"}, {"match", "viewprodutovarejo"}, {"status", 500}, {"body", "<html/>"}});
    open();
    EXPECT_EQ(bytes(m_folder / "produtos.dat"), products);
    // The in-memory table is left empty rather than filled from the old copy, and no message box
    // is shown for the failure.
    EXPECT_EQ(dm->rvProdutos.RecordCount(), 0);
    EXPECT_NE(bytes(m_folder / "Vendedores.dat"), sellers);
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();

    // An answer without rows is an answer: the copy follows it.
    sim.setTable("lojanova", "viewprodutovarejo", Json::array());
    open();
    EXPECT_NE(bytes(m_folder / "produtos.dat"), products);
    // A separate table object reads the file, so the check sees what is on disk and not the
    // window's data.
    TdmPrincipalTables copy;
    copy.rvProdutos.LoadFromFile((m_folder / "produtos.dat").string());
    EXPECT_EQ(copy.rvProdutos.RecordCount(), 0);
}

TEST_F(SaleScreen, CreatedOfflineWorksFromTheCopies)
{
    // An online open first, so the local copies exist before the service is taken down.
    online();
    open();
    w.reset();

    // Without the service the copies hold the same header and tables.
    sim.serviceDown("data");
    offline();
    sim.clearLog();
    SaleWindow &win = open();
    EXPECT_TRUE(sim.requestLog("data").empty());
    EXPECT_EQ(text(win.eRazaoSocial), "Loja Nova Comércio de Utilidades Ltda");
    EXPECT_EQ(text(win.eEndereco), "Avenida Paulista, 1000 - Bela Vista - São Paulo/SP");
    // Panel 5 is the mode value, after the captions and values for user and store.
    EXPECT_EQ(text(win.StatusBar1[5]), "Off-Line");
    EXPECT_EQ(text(win.StatusBar1[1]), "CAIXA");
    EXPECT_EQ(dm->rvProdutos.RecordCount(), 6);
    EXPECT_EQ(dm->rvCartaoBandeira.RecordCount(), 2);
    EXPECT_EQ(win.eBandeira->count(), 2);

    // Each lookup reads the product copy again.
    lookUp("1001");
    EXPECT_EQ(text(win.eDisplay), "CAFÉ TORRADO E MOÍDO 500G");
    // The copy on disk is changed through another table object; the next lookup shows the new
    // description, so each lookup reads the file again and does not keep the first load.
    TdmPrincipalTables other;
    other.rvProdutos.LoadFromFile((m_folder / "produtos.dat").string());
    other.rvProdutos.Locate("id", {"1001"});
    other.rvProdutos.Edit();
    other.rvProdutos.FieldByName("descricaodfe").SetAsString("CAFÉ EM GRÃOS 1KG");
    other.rvProdutos.Post();
    other.rvProdutos.SaveToFile((m_folder / "produtos.dat").string());
    lookUp("1001");
    EXPECT_EQ(text(win.eDisplay), "CAFÉ EM GRÃOS 1KG");

    // Without the copy the lookup fails with the load error and the sale stays as it was.
    type("2");
    enter();
    enter();
    ASSERT_EQ(win.tbVenda.RecordCount(), 1);
    std::filesystem::remove(m_folder / "produtos.dat");
    m_boxes.clear();
    // With the copy gone, the lookup shows one box naming the missing file, and the row and the
    // sale total stay as they were.
    lookUp("1002");
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Kelvora PDV");
    EXPECT_NE(m_boxes.texts()[0].find("produtos.dat"), std::string::npos) << m_boxes.texts()[0];
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
    EXPECT_EQ(win.FValorVenda, 37.8);
}

TEST_F(SaleScreen, MissingCopiesLeaveTheTablesEmpty)
{
    // A first offline start with no copies at all shows no message; the tables and header just
    // stay empty.
    offline();
    SaleWindow &win = open();
    EXPECT_TRUE(m_boxes.boxes().empty());
    EXPECT_EQ(text(win.eRazaoSocial), "");
    // An empty issuer still yields the address separators, with nothing between them.
    EXPECT_EQ(text(win.eEndereco), ",  -  - /");
    EXPECT_EQ(win.FEmitente->FID, 0);
    EXPECT_EQ(dm->rvProdutos.RecordCount(), 0);
    EXPECT_EQ(win.eRede->currentIndex(), -1);
    for (const char *copy : kOfflineCopies)
        EXPECT_FALSE(std::filesystem::exists(m_folder / copy)) << copy;

    // A damaged copy is reported; the other tables still load.
    online();
    open();
    w.reset();
    std::ofstream(m_folder / "Emitente.dat", std::ios::binary) << "lixo";
    offline();
    m_boxes.clear();
    SaleWindow &again = open();
    // Exactly one box, naming the damaged file; the product copy still loads its six rows.
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_NE(m_boxes.texts()[0].find("Emitente.dat"), std::string::npos) << m_boxes.texts()[0];
    EXPECT_EQ(dm->rvProdutos.RecordCount(), 6);
    EXPECT_EQ(text(again.StatusBar1[5]), "Off-Line");
}

// Each code's lookup sets the display, quantity, price and total, the quantity's enabled state and
// where the focus goes.
TEST_F(SaleScreen, LookupAndPriceRules)
{
    SaleWindow &win = openOnline();
    struct Case {
        const char *code;
        const char *display;
        const char *quantity, *price, *total;
        bool quantityEnabled;
        // Pointer to the window field that should hold the focus afterwards, read through
        // win.*focus.
        QLineEdit *TFormPrincipal::*focus;
    } cases[] = {
        {"1001", "CAFÉ TORRADO E MOÍDO 500G", "1", "18,90", "18,90", true, &TFormPrincipal::eQuantidade},
        {"1004", "PRODUTO SEM PREÇO DE VENDA DEFINIDO!", "1", "", "", true, &TFormPrincipal::eQuantidade},
        {"1003", "CAPACETE", "1", "289,90", "289,90", false, &TFormPrincipal::ePreco},
        {"2147483648", "", "", "", "", true, &TFormPrincipal::eCodigo},
        {"9999", "PRODUTO NÃO LOCALIZADO!", "", "", "", true, &TFormPrincipal::eCodigo},
    };
    for (const auto &c : cases) {
        // Each case starts clean; the quantity is re-enabled by hand because product 1003 disables
        // it.
        win.ClearFields();
        win.eQuantidade->setEnabled(true);
        lookUp(c.code);
        EXPECT_EQ(text(win.eDisplay), c.display) << c.code;
        EXPECT_EQ(text(win.eQuantidade), c.quantity) << c.code;
        EXPECT_EQ(text(win.ePreco), c.price) << c.code;
        EXPECT_EQ(text(win.eTotalItem), c.total) << c.code;
        EXPECT_EQ(win.eQuantidade->isEnabled(), c.quantityEnabled) << c.code;
        EXPECT_EQ(QApplication::focusWidget(), win.*c.focus) << c.code;
    }
    EXPECT_EQ(win.tbVenda.RecordCount(), 0);
    // A code that found nothing stays selected, so the next one typed replaces it.
    EXPECT_EQ(win.eCodigo->selectedText().toStdString(), "9999");

    // A code of 0 or none does nothing at all.
    for (const char *code : {"0", ""}) {
        win.ClearFields();
        sim.clearLog();
        lookUp(code);
        EXPECT_TRUE(sim.requestLog("data").empty()) << code;
        EXPECT_EQ(text(win.eDisplay), "") << code;
    }

    // A product without price takes the one typed; the minimum price is a floor it may touch.
    struct Price {
        const char *code, *quantity, *typed;
        bool added;
        const char *priceAfter, *totalAfter;
    } prices[] = {
        {"1004", "", "2,00", true, "", ""},
        {"1005", "2", "2,49", false, "2,50", "5,00"},
        {"1005", "2", "2,50", true, "", ""},
        {"1003", "", "249,99", false, "250,00", "250,00"},
    };
    m_boxes.clear();
    for (const auto &p : prices) {
        // Rows before the attempt, so each case checks it added one row or none.
        const int rows = win.tbVenda.RecordCount();
        ringUp(p.code, p.quantity, p.typed);
        EXPECT_EQ(win.tbVenda.RecordCount(), rows + (p.added ? 1 : 0)) << p.code << " " << p.typed;
        EXPECT_EQ(text(win.ePreco), p.priceAfter) << p.code << " " << p.typed;
        EXPECT_EQ(text(win.eTotalItem), p.totalAfter) << p.code << " " << p.typed;
        if (!p.added) {
            ASSERT_FALSE(m_boxes.boxes().empty());
            EXPECT_EQ(m_boxes.boxes().back().caption, "Aviso...");
            EXPECT_EQ(m_boxes.boxes().back().text, "Preço unitário não pode exceder o preço mínimo!");
            // After a refusal the whole price text is selected, so the cashier's next digits
            // replace it.
            EXPECT_EQ(win.ePreco->selectedText(), win.ePreco->text());
            m_boxes.clear();
            // The refused entry is cleared, so the next case starts from the code.
            win.ClearFields();
        }
    }
    EXPECT_TRUE(m_boxes.boxes().empty());
    // Only the two accepted items remain: 1 x 2,00 and 2 x 2,50, for 2,00 + 5,00 = 7,00.
    EXPECT_EQ(column("Descricao"), (Strings{"SACOLA RETORNÁVEL", "ÁGUA MINERAL 1,5L"}));
    EXPECT_EQ(column("Quantidade"), (Strings{"1", "2"}));
    EXPECT_EQ(column("Preco"), (Strings{"R$ 2,00", "R$ 2,50"}));
    EXPECT_EQ(column("TotalItem"), (Strings{"R$ 2,00", "R$ 5,00"}));
    EXPECT_EQ(text(win.eTotalCupom), "7,00");

    // A code that finds nothing blanks the total shown; the sale keeps it and shows it again.
    lookUp("9999");
    EXPECT_EQ(text(win.eTotalCupom), "");
    EXPECT_EQ(win.FValorVenda, 7.0);
    ringUp("1001", "1");
    EXPECT_EQ(text(win.eTotalCupom), "25,90");
}

TEST_F(SaleScreen, AProductWithoutPriceNeverTakesThePriceLookedUpBefore)
{
    // The cashier looks a product up, goes back to the code without clearing the entry and
    // looks up one without a counter price: Enter, Enter must not add it at the first one's price.
    for (const bool onLine : {true, false}) {
        SCOPED_TRACE(onLine ? "online" : "offline");
        if (onLine) {
            openOnline();
        } else {
            offline();
            open();
        }
        SaleWindow &win = *w;
        lookUp("1001");
        // The first lookup leaves 18,90 in the price field without clearing the entry.
        ASSERT_EQ(text(win.ePreco), "18,90");
        lookUp("1004");
        EXPECT_EQ(text(win.eDisplay), "PRODUTO SEM PREÇO DE VENDA DEFINIDO!");
        EXPECT_EQ(text(win.ePreco), "");
        EXPECT_EQ(text(win.eTotalItem), "");
        // Enter at the quantity moves to the price; Enter on the empty price must add nothing.
        enter();
        ASSERT_EQ(QApplication::focusWidget(), win.ePreco);
        enter();
        EXPECT_EQ(win.tbVenda.RecordCount(), 0);
        // Once a price is typed, the item is added at that price.
        type("3,00");
        enter();
        EXPECT_EQ(column("Preco"), Strings{"R$ 3,00"});
    }
}

TEST_F(SaleScreen, ALookupRepaintsTheWindowAndShowsTheWaitCursorUntilItReturns)
{
    // What the window looks like while the service is asked: painted anew, with the wait
    // cursor; the cursor comes back whether the call was answered or failed.
    struct Paints : QObject {
        int whileWaiting = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            const QCursor *cursor = QApplication::overrideCursor();
            if (event->type() == QEvent::Paint && cursor && cursor->shape() == Qt::WaitCursor)
                ++whileWaiting;
            return false;
        }
    };
    struct Case {
        const char *what;
        // Empty means the simulator answers on its own; otherwise the lookup route answers 500
        // with this body.
        const char *force; // the lookup's reply, empty for the simulator's own
        std::size_t boxes;
    } cases[] = {
        {"answered", "", 0},
        {"failed", "<html/>", 1},
    };
    SaleWindow &win = openOnline();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        win.ClearFields();
        m_boxes.clear();
        // Only the failing case forces a reply.
        if (*c.force)
            sim.force({{"service", "data"},
                       {"match", "viewprodutovarejo/id/1001"},
                       {"status", 500},
                       {"body", c.force}});
        Paints paints;
        win.eDisplay->installEventFilter(&paints);
        lookUp("1001");
        win.eDisplay->removeEventFilter(&paints);
        // The forced reply is cleared at once, so it cannot reach the next case.
        sim.clearForced();
        // At least one paint happened with the wait cursor set, so the window repaints while the
        // service call is pending.
        EXPECT_GT(paints.whileWaiting, 0);
        // No override cursor is left after the call returns, whether it was answered or failed.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(m_boxes.boxes().size(), c.boxes);
    }
}

TEST_F(SaleScreen, ItemRowsCarryTheProductAndTheTotalsAddUpExactly)
{
    SaleWindow &win = openOnline();
    // 1001 with quantity 3; Enter on the price accepts 18,90.
    ringUp("1001", "3");
    // The first item moves the cashier from free to an open sale.
    EXPECT_EQ(win.FStatus, app::ssVenda);
    EXPECT_FALSE(win.FOpen);
    EXPECT_EQ(text(win.eDisplay), "");
    EXPECT_EQ(QApplication::focusWidget(), win.eCodigo);
    for (QLineEdit *field : {win.eCodigo, win.eQuantidade, win.ePreco, win.eTotalItem})
        EXPECT_EQ(text(field), "");

    // Every product column is copied into the row; the order number stays empty.
    win.tbVenda.First();
    struct Field {
        const char *name, *value;
    } fields[] = {
        {"Pedido", ""},
        {"Item", "1"},
        {"Codigo", "1001"},
        {"Descricao", "CAFÉ TORRADO E MOÍDO 500G"},
        {"Unidade", "UN"},
        {"Quantidade", "3"},
        {"Serie", "N"},
        {"NumeroSerie", ""},
        {"ean", "7891234567895"},
        {"NCM", "09012100"},
        {"CEST", "1709600"},
        {"CFOP", "5102"},
        {"CST", "00"},
        {"Origem", "0"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(win.tbVenda.FieldByName(f.name).AsString(), f.value) << f.name;
    // Currency is held in units of 1/10000: 18,90 is 189000, and the total 3 x 18,90 = 56,70 is
    // 567000.
    EXPECT_EQ(win.tbVenda.FieldByName("Preco").AsCurrency().units(), 189000);
    EXPECT_EQ(win.tbVenda.FieldByName("TotalItem").AsCurrency().units(), 567000);
    EXPECT_EQ(win.tbVenda.FieldByName("ICMS").DisplayText(), "18,00");
    EXPECT_EQ(win.FValorVenda, 56.7);
    // With nothing paid yet, the balance equals the sale total.
    EXPECT_EQ(win.FSaldo, 56.7);

    // Thousands are typed and kept whole; cents add up exactly.
    ringUp("1004", "2", "2345,67");
    EXPECT_EQ(win.FValorVenda, 4748.04);
    EXPECT_EQ(text(win.eTotalCupom), "4.748,04");
    // Clearing the fields with FOpen set drops the whole sale; the three items below then start
    // from an empty table.
    win.FOpen = true;
    win.ClearFields();
    // Two Yes answers queued for the merge questions that the second and third additions ask.
    m_boxes.answerQuestion(true);
    m_boxes.answerQuestion(true);
    for (int i = 0; i < 3; ++i)
        ringUp("1004", "", "0,10");
    ASSERT_EQ(win.tbVenda.RecordCount(), 1);
    EXPECT_EQ(column("Quantidade"), Strings{"3"});
    EXPECT_EQ(win.FValorVenda, 0.3);
    EXPECT_EQ(win.FSaldo, 0.3);
    EXPECT_EQ(text(win.eTotalCupom), "0,30");
}

TEST_F(SaleScreen, AProductTypedAgainIsMergedOnlyAfterTheQuestion)
{
    // Sale before the question: 2 x 18,90 + 1 x 3,25 = 41,05.
    SaleWindow &win = openOnline();
    ringUp("1001", "2");
    ringUp("1005", "1");

    // No: nothing is added and the entry stays as typed.
    m_boxes.answerQuestion(false);
    // The same product again: the question is asked and No leaves the rows and the typed entry
    // unchanged.
    ringUp("1001", "3", "20,00");
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Confirmação");
    EXPECT_EQ(m_boxes.boxes()[0].text,
              "Esse produto já está na venda.  Deseja incrementar a quantidade do produto na venda?");
    EXPECT_EQ(column("Quantidade"), (Strings{"2", "1"}));
    EXPECT_EQ(text(win.ePreco), "20,00");
    EXPECT_EQ(text(win.eQuantidade), "3");
    EXPECT_EQ(win.FValorVenda, 41.05);

    // Yes: the first row grows at its own price; a new price typed now is not used.
    m_boxes.answerQuestion(true);
    // Enter on the price again with Yes queued. The first row grows from 2 to 5 at its own 18,90
    // (94,50), the typed 20,00 is ignored, and the sale comes to 94,50 + 3,25 = 97,75.
    enter();
    EXPECT_EQ(column("Item"), (Strings{"1", "2"}));
    EXPECT_EQ(column("Quantidade"), (Strings{"5", "1"}));
    EXPECT_EQ(column("Preco"), (Strings{"R$ 18,90", "R$ 3,25"}));
    EXPECT_EQ(column("TotalItem"), (Strings{"R$ 94,50", "R$ 3,25"}));
    EXPECT_EQ(win.FValorVenda, 97.75);
    EXPECT_EQ(text(win.eTotalCupom), "97,75");
    // Every box shown had a scripted answer.
    EXPECT_EQ(m_boxes.unscripted(), 0);

    // A merge that would overflow the row's quantity is refused whole.
    win.tbVenda.First();
    win.tbVenda.Edit();
    win.tbVenda.FieldByName("Quantidade").SetAsInteger(2147483600);
    win.tbVenda.Post();
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    ringUp("1001", "99");
    // The question (answered Yes) comes first, then the limit message; the row and the total are
    // untouched.
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[1].text, "A quantidade do produto na venda excede o limite permitido.");
    EXPECT_EQ(column("Quantidade"), (Strings{"2147483600", "1"}));
    EXPECT_EQ(win.FValorVenda, 97.75);
}

TEST_F(SaleScreen, SerialProductsGetARowEach)
{
    SaleWindow &win = openOnline();
    // Each serial product asks for a number. It is stored upper-case, at most 20 characters, with
    // too long an answer asked again; a cancelled prompt still adds the row with no number.
    m_boxes.answerInput("ab12");
    ringUp("1003");
    m_boxes.answerInput("123456789012345678901"); // one too long: asked again
    m_boxes.answerInput("cd34");
    ringUp("1003");
    m_boxes.answerInput(std::nullopt);
    ringUp("1006");
    EXPECT_EQ(m_boxes.unscripted(), 0);

    // Five boxes: 1003's prompt; the second 1003's too-long prompt, its error and the prompt asked
    // again; and 1006's cancelled prompt.
    ASSERT_EQ(m_boxes.boxes().size(), 5u);
    EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Input);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Produto com número de série");
    EXPECT_EQ(m_boxes.boxes()[0].text, "Número de Série");
    EXPECT_EQ(m_boxes.boxes()[2].text, "O número de série pode ter no máximo 20 caracteres.");
    EXPECT_EQ(column("Item"), (Strings{"1", "2", "3"}));
    EXPECT_EQ(column("Codigo"), (Strings{"1003", "1003", "1006"}));
    EXPECT_EQ(column("Quantidade"), (Strings{"1", "1", "1"}));
    EXPECT_EQ(column("NumeroSerie"), (Strings{"AB12", "CD34", ""}));
    // Two items at 289,90 make 579,80, so the 1006 row adds the remaining 139,00 of 718,80.
    EXPECT_EQ(win.FValorVenda, 718.8);
}

TEST_F(SaleScreen, TheEntryFieldsTakeOnlyTheirKeys)
{
    // The code takes digits only; letters, dots and minus signs are dropped as typed.
    SaleWindow &win = openOnline();
    win.eCodigo->setFocus();
    type("12a.3-4");
    EXPECT_EQ(text(win.eCodigo), "1234");
    // Pasted text goes through the same rules.
    win.eCodigo->insert(QStringLiteral("x5"));
    EXPECT_EQ(text(win.eCodigo), "1234");
    lookUp("1001");
    // The quantity takes digits only, at most five: after "5", only the first four of "123456789"
    // fit.
    type("5x,");
    EXPECT_EQ(text(win.eQuantidade), "5");
    type("123456789");
    EXPECT_EQ(text(win.eQuantidade), "51234") << "five digits at most";
    win.ePreco->setFocus();
    // The price takes digits and commas; with the text selected, a long run of digits is cut to
    // nine characters.
    type("1a2.3,45");
    EXPECT_EQ(text(win.ePreco), "123,45");
    win.ePreco->selectAll();
    type("12345678901234");
    EXPECT_EQ(text(win.ePreco), "123456789");
}

TEST_F(SaleScreen, NothingIsAddedWithoutALookedUpProductAQuantityAndAnAcceptedPrice)
{
    SaleWindow &win = openOnline();
    // Enter pressed on the item total, which adds the item when the entry is complete.
    const auto enterInTotal = [&] {
        win.eTotalItem->setFocus();
        enter();
    };

    // No product looked up.
    win.eQuantidade->setFocus();
    type("2");
    win.ePreco->setFocus();
    type("10,00");
    enterInTotal();
    // Quantity 0.
    lookUp("1001");
    // Set directly, bypassing the key filter, so the Enter in the total must check the quantity
    // itself.
    win.eQuantidade->setText(QStringLiteral("0"));
    enterInTotal();
    // No price.
    win.ClearFields();
    lookUp("1004");
    enterInTotal();
    // A price under the minimum put straight into the field.
    win.ClearFields();
    lookUp("1005");
    // A price under 1005's minimum, also put in directly.
    win.ePreco->setText(QStringLiteral("2,00"));
    enterInTotal();
    EXPECT_EQ(win.tbVenda.RecordCount(), 0);
    // None of the four attempts added a row or opened the sale.
    EXPECT_EQ(win.FStatus, app::ssLivre);
    EXPECT_EQ(win.FValorVenda, 0);

    // With all three, Enter in the total adds the item.
    win.ePreco->setText(QStringLiteral("3,25"));
    enterInTotal();
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
    EXPECT_EQ(win.FValorVenda, 3.25);

    // And a product already in the sale is merged only after the question.
    lookUp("1005");
    win.eTotalItem->setFocus();
    m_boxes.answerQuestion(false);
    enter();
    EXPECT_EQ(column("Quantidade"), Strings{"1"});
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Question);
}

TEST_F(SaleScreen, AConversionErrorIsShownAndTheSaleStaysAsItWas)
{
    SaleWindow &win = openOnline();
    ringUp("1001", "1");
    lookUp("1004");
    // Quantity 2 for the product with no counter price; the focus moves to the price.
    type("2");
    enter();
    ASSERT_EQ(QApplication::focusWidget(), win.ePreco);
    // Commas are allowed as keys, so the field holds text the parser refuses.
    type("1,2,3");
    enter();
    win.eTotalItem->setFocus();
    // The error is shown once for Enter and once again when the focus leaves the price field.
    ASSERT_EQ(m_boxes.boxes().size(), 2u) << "Enter and the leaving of the field";
    for (const auto &box : m_boxes.boxes()) {
        EXPECT_EQ(box.caption, "Kelvora PDV");
        EXPECT_EQ(box.text, "'1,2,3' não é um valor de ponto flutuante válido");
    }
    EXPECT_EQ(text(win.ePreco), "1,2,3");
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
    // The faulty entry changes nothing: one row, 18,90.
    EXPECT_EQ(win.FValorVenda, 18.9);
    EXPECT_EQ(text(win.eTotalCupom), "18,90");

    // The same text in the quantity's exit: reported, nothing changes.
    m_boxes.clear();
    // Leaving the quantity parses the price text again, and the same error is shown once.
    win.eQuantidade->setFocus();
    win.ePreco->setFocus();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
}

TEST_F(SaleScreen, APageSwitchWhileAPriceIsTypedAddsNothing)
{
    SaleWindow &win = openOnline();
    ringUp("1001", "2");
    lookUp("1002");
    // Enter on the quantity moves to the price of 1002.
    enter();
    ASSERT_EQ(QApplication::focusWidget(), win.ePreco);
    type("9,99");
    // F8 while a price is half-typed runs the product list and adds nothing.
    key(Qt::Key_F8);
    EXPECT_EQ(win.calls, Strings{"ListarProdutos"});
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgProdutos);
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
    EXPECT_TRUE(m_boxes.boxes().empty());

    // The list page takes the body's width; back at the entry the panel has its own again.
    EXPECT_EQ(win.BodyLeft->width(), win.Body->width() - 4);
    // Esc on the list page returns to item entry with the panel's saved width, the unfinished
    // price cleared and the focus on the code.
    key(Qt::Key_Escape);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    EXPECT_EQ(win.BodyLeft->width(), win.FBodyLeftWidth);
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
    EXPECT_EQ(text(win.ePreco), "");
    EXPECT_EQ(QApplication::focusWidget(), win.eCodigo);
}

TEST_F(SaleScreen, EveryKeyInEveryState)
{
    SaleWindow &win = openOnline();
    using S = app::TStatusVenda;
    const S states[] = {app::ssLivre, app::ssVenda, app::ssPagamento, app::ssRecebendo, app::ssEmitindo};
    // Every state but free counts as during a sale.
    const std::vector<S> duringASale = {app::ssVenda, app::ssPagamento, app::ssRecebendo, app::ssEmitindo};
    struct Case {
        int key;
        // A leading "?" marks a question box with that text instead of an operation.
        const char *call;        // the operation run, or a question asked ("?")
        std::vector<S> runsWhen; // empty: always
        // A question whose Yes would end the sale: Enter answers No ("[Não]").
        std::vector<S> enterSaysNo;
    } cases[] = {
        {Qt::Key_F2, "ListarVendas", {app::ssLivre, app::ssVenda}, {}},
        {Qt::Key_F3, "FecharVenda", {app::ssVenda}, {}},
        {Qt::Key_F4, "?Confirma o cancelamento da venda?", duringASale, duringASale},
        {Qt::Key_F5, "ListarVendedores", {app::ssLivre, app::ssVenda}, {}},
        {Qt::Key_F6, "IdentificarCliente", {app::ssLivre, app::ssVenda}, {}},
        {Qt::Key_F7, "FuncoesDFe", {}, {}},
        {Qt::Key_F8, "ListarProdutos", {app::ssLivre, app::ssVenda}, {}},
        // Leaving the program in the middle of a sale loses it; a free cashier just leaves.
        {Qt::Key_F12, "?Deseja sair do PDV?", {}, duringASale},
        {Qt::Key_Escape,
         "?Confirma o cancelamento da venda?",
         {app::ssRecebendo, app::ssEmitindo},
         {app::ssRecebendo, app::ssEmitindo}},
        {Qt::Key_F9, "", {}, {}},
    };
    // True when state is among the listed states.
    const auto in = [](const std::vector<S> &states, S state) {
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    for (const auto &c : cases) {
        for (const S state : states) {
            // The state is forced directly, then the key is sent to the code field.
            win.FStatus = state;
            win.calls.clear();
            m_boxes.clear();
            key(c.key);
            // An empty call (F9) must do nothing; an empty runsWhen means the key works in every
            // state.
            const bool runs =
                std::string(c.call).empty() ? false : c.runsWhen.empty() || in(c.runsWhen, state);
            // Operations and question texts are merged into one list; a question whose default
            // button is No gets " [Não]", so Enter alone cannot end the sale.
            Strings seen = win.calls;
            for (const auto &box : m_boxes.boxes())
                seen.push_back("?" + box.text +
                               (box.byDefault == app::MessageBoxes::Answer::No ? " [Não]" : ""));
            const std::string expected = c.call + std::string(in(c.enterSaysNo, state) ? " [Não]" : "");
            EXPECT_EQ(seen, runs ? Strings{expected} : Strings{}) << "key " << c.key << " state " << state;
            // Every question was answered No: the state is left alone, except Esc on the
            // payment page, which goes back to the item entry.
            const S after = c.key == Qt::Key_Escape && state == app::ssPagamento ? app::ssVenda : state;
            EXPECT_EQ(win.FStatus, after) << "key " << c.key << " state " << state;
            // Restores the sale page and the focus after operations that switched pages.
            if (win.pPrincipal->currentIndex() != TFormPrincipal::pgVenda)
                win.ShowPage(TFormPrincipal::pgVenda);
            win.eCodigo->setFocus();
        }
    }
    // No exit question was confirmed, so nothing asked the program to end.
    EXPECT_EQ(win.terminated, 0);

    // The shortcut labels and the menu entries follow the same map.
    const auto click = [](QWidget *label) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
    };
    // In payment only the DFe functions shortcut works; the F12 and F4 labels are skipped because
    // they would ask questions.
    win.FStatus = app::ssPagamento;
    win.calls.clear();
    for (QLabel *label : win.lbAtalhos)
        if (label->text() != QStringLiteral("F12 - Sair") &&
            label->text() != QStringLiteral("F4 - Cancelar Venda"))
            click(label);
    EXPECT_EQ(win.calls, Strings{"FuncoesDFe"});
    // During a sale every remaining shortcut runs, in the order of the labels.
    win.FStatus = app::ssVenda;
    win.calls.clear();
    for (QLabel *label : win.lbAtalhos)
        if (label->text() != QStringLiteral("F12 - Sair") &&
            label->text() != QStringLiteral("F4 - Cancelar Venda"))
            click(label);
    EXPECT_EQ(win.calls, (Strings{"ListarVendas", "FecharVenda", "ListarVendedores", "IdentificarCliente",
                                  "FuncoesDFe", "ListarProdutos"}));
    win.ShowPage(TFormPrincipal::pgVenda);

    Strings entries;
    win.calls.clear();
    m_boxes.clear();
    // Every enabled entry is triggered in menu order; the third one, the TEF administrative
    // functions, is disabled.
    for (QAction *action : win.PopupMenu1->actions()) {
        entries.push_back(action->text().toStdString());
        if (action->isEnabled())
            action->trigger();
    }
    EXPECT_EQ(entries, (Strings{"Funções DFe", "Status do Serviço", "Funções Administrativas TEF",
                                "Identificar Vendedor", "Identificar Cliente", "Sair"}));
    EXPECT_FALSE(win.PopupMenu1->actions()[2]->isEnabled());
    EXPECT_EQ(win.calls, (Strings{"FuncoesDFe", "ListarVendedores", "IdentificarCliente"}));
    // The service status entry shows a notice, and Sair asks the exit question, answered No.
    EXPECT_EQ(m_boxes.texts(), (Strings{"Serviço em Operação", "Deseja sair do PDV?"}));
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");

    // F12 answered Yes ends the program in the middle of a sale.
    ringUp("1001", "1");
    m_boxes.answerQuestion(true);
    key(Qt::Key_F12);
    EXPECT_EQ(win.terminated, 1);
}

TEST_F(SaleScreen, EscAndF4WithAndWithoutPayments)
{
    SaleWindow &win = openOnline();
    ringUp("1001", "2");
    ringUp("1005", "1");
    win.FVendedor = 7;
    win.lbVendedor->setText(QStringLiteral("7 - Ana Lúcia"));
    win.FCliente->FID = 21;
    win.lbCliente->setText(QStringLiteral("52998224725 - José da Conceição"));
    win.FPedidos = {"501"};
    win.eObs->setText(QStringLiteral("Entregar na loja 2"));
    // Puts the window on the payment page as closing the sale would, with the focus on the amount.
    const auto toPayment = [&] {
        win.FStatus = app::ssPagamento;
        win.ShowPage(TFormPrincipal::pgPagamento);
        win.eValor->setFocus();
    };

    // Esc on the payment page without payments: back to the item entry, sale kept.
    toPayment();
    key(Qt::Key_Escape);
    EXPECT_TRUE(m_boxes.boxes().empty());
    EXPECT_EQ(win.FStatus, app::ssVenda);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    EXPECT_EQ(win.tbVenda.RecordCount(), 2);
    EXPECT_EQ(win.FCliente->FID, 21);
    EXPECT_EQ(QApplication::focusWidget(), win.eCodigo);

    // With a payment recorded: the question; No keeps everything.
    toPayment();
    // One payment row: now Esc asks before anything is dropped.
    win.tbPagamentos.Append();
    win.tbPagamentos.FieldByName("id").SetAsInteger(1);
    win.tbPagamentos.FieldByName("Nome").SetAsString("DINHEIRO");
    win.tbPagamentos.FieldByName("Valor").SetAsFloat(10);
    win.tbPagamentos.Post();
    m_boxes.answerQuestion(false);
    key(Qt::Key_Escape);
    EXPECT_EQ(m_boxes.texts(), Strings{"Confirma o cancelamento da venda?"});
    EXPECT_EQ(win.FStatus, app::ssPagamento);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
    EXPECT_EQ(win.tbPagamentos.RecordCount(), 1);

    // Yes resets the whole sale, all but the observation.
    m_boxes.answerQuestion(true);
    // Values that the reset must bring back to zero or empty.
    win.FValorRecebido = 10;
    win.FSaldo = 31.05;
    win.FNCupom = 457;
    win.FChave = "35261211222333000181650010000004571000004570";
    key(Qt::Key_Escape);
    EXPECT_EQ(win.FStatus, app::ssLivre);
    // The reset leaves FOpen set, the cashier free and every sale field empty, but keeps the
    // observation text.
    EXPECT_TRUE(win.FOpen);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    EXPECT_EQ(win.tbVenda.RecordCount(), 0);
    EXPECT_EQ(win.tbPagamentos.RecordCount(), 0);
    EXPECT_EQ(win.FValorVenda, 0);
    EXPECT_EQ(win.FValorRecebido, 0);
    EXPECT_EQ(win.FSaldo, 0);
    EXPECT_EQ(win.FNCupom, 0);
    EXPECT_EQ(win.FVendedor, 0);
    EXPECT_EQ(win.FChave, "");
    EXPECT_TRUE(win.FPedidos.empty());
    EXPECT_EQ(win.FCliente->FID, 0);
    EXPECT_EQ(text(win.lbCliente), "");
    EXPECT_EQ(text(win.lbVendedor), "");
    EXPECT_EQ(text(win.eTotalCupom), "");
    EXPECT_EQ(text(win.eValor), "");
    EXPECT_EQ(text(win.eDisplay), "CAIXA LIVRE");
    EXPECT_EQ(text(win.eObs), "Entregar na loja 2");

    // While the cashier is free every clearing resets again: a customer set now goes too.
    win.FCliente->FID = 21;
    key(Qt::Key_Escape);
    EXPECT_EQ(win.FCliente->FID, 0);
    EXPECT_EQ(text(win.eDisplay), "CAIXA LIVRE");

    // F4: nothing without a sale; during one, the question, and Yes resets.
    m_boxes.clear();
    // F4 with no sale asks nothing.
    key(Qt::Key_F4);
    EXPECT_TRUE(m_boxes.boxes().empty());
    ringUp("1001", "1");
    m_boxes.answerQuestion(false);
    // F4 during a sale asks; No keeps the row and the state.
    key(Qt::Key_F4);
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
    EXPECT_EQ(win.FStatus, app::ssVenda);
    // From the emission page, F4 with Yes resets the sale and returns to item entry.
    win.FStatus = app::ssEmitindo;
    win.ShowPage(TFormPrincipal::pgEmissaoDFe);
    m_boxes.answerQuestion(true);
    key(Qt::Key_F4);
    EXPECT_EQ(m_boxes.texts(),
              (Strings{"Confirma o cancelamento da venda?", "Confirma o cancelamento da venda?"}));
    EXPECT_EQ(win.tbVenda.RecordCount(), 0);
    EXPECT_EQ(win.FStatus, app::ssLivre);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    EXPECT_EQ(text(win.eDisplay), "CAIXA LIVRE");
}

// The emission page from the keyboard: the focus is on the next step as the buttons turn on and
// off ("Tentar Novamente" while the sale may be sent again, "Imprimir" once it is authorised, never
// "Cancelar", which does nothing), and Enter presses the button that has it.
TEST_F(SaleScreen, TheEmissionPageIsWorkedFromTheKeyboard)
{
    // Records each print request as "key type" instead of printing.
    struct : app::PrintRequest {
        void Imprimir(const std::string &FKey, const std::string &FTipo) override
        {
            requests.push_back(FKey + " " + FTipo);
        }
        Strings requests;
    } print;
    SaleWindow &win = openOnline();
    // The window hands its print requests to this recorder.
    win.SetPrintRequest(print);
    win.FStatus = app::ssEmitindo;
    win.FChave = "35261211222333000181650010000004571000004570";

    // A run starts with "Imprimir" still on from the last sale.
    win.btNovamente->setEnabled(false);
    win.btImprimir->setEnabled(true);
    win.ShowPage(TFormPrincipal::pgEmissaoDFe);
    EXPECT_EQ(QApplication::focusWidget(), win.btImprimir);
    // Swapping which button is enabled moves the focus with it, with no other call.
    win.btNovamente->setEnabled(true);
    win.btImprimir->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), win.btNovamente);

    // Authorised, and the print failed: Enter prints again.
    win.btNovamente->setEnabled(false);
    win.btImprimir->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), win.btImprimir);
    // Enter presses the focused button, which asks for the receipt of the current key.
    enter();
    EXPECT_EQ(print.requests, Strings{"35261211222333000181650010000004571000004570 DANFE"});

    // Away from the emission page the buttons take no focus.
    win.ShowPage(TFormPrincipal::pgVenda);
    win.eCodigo->setFocus();
    win.btNovamente->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), win.eCodigo);
}

TEST_F(SaleScreen, ClearingDuringASaleKeepsTheSale)
{
    SaleWindow &win = openOnline();
    ringUp("1001", "1");
    lookUp("1002");
    type("3");
    ASSERT_EQ(text(win.eDisplay), "MAÇÃ FUJI");
    // The acquirer is unset first, so its automatic re-pick can be seen after the clearing.
    win.eRede->setCurrentIndex(-1);
    win.ePagamento->setCurrentIndex(0);
    win.eAutorizacao->setText(QStringLiteral("123"));
    // Esc during a sale clears the entry and the payment fields but keeps the rows, the total and
    // the state.
    key(Qt::Key_Escape);
    EXPECT_EQ(text(win.eDisplay), "");
    for (QLineEdit *field : {win.eCodigo, win.eQuantidade, win.ePreco, win.eTotalItem, win.eAutorizacao})
        EXPECT_EQ(text(field), "");
    EXPECT_EQ(win.ePagamento->currentIndex(), -1);
    EXPECT_EQ(win.eRede->currentIndex(), 0) << "the only acquirer is picked again";
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
    EXPECT_EQ(win.FValorVenda, 18.9);
    EXPECT_EQ(text(win.eTotalCupom), "18,90");
    EXPECT_EQ(win.FStatus, app::ssVenda);
    // The clearing flag is down again once the clearing has finished.
    EXPECT_FALSE(win.FLimpaCampos);
}

TEST_F(SaleScreen, ALookupTheServiceDoesNotAnswerIsNoMissingProduct)
{
    SaleWindow &win = openOnline();
    ringUp("1001", "1");
    // Only the 1002 lookup fails; the sale already holds 1001.
    sim.force(
        {{"service", "data"}, {"match", "viewprodutovarejo/id/1002"}, {"status", 500}, {"body", "<html/>"}});
    lookUp("1002");
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Kelvora PDV");
    // rfind at position 0 checks that the message starts with the service-failure prefix.
    EXPECT_EQ(m_boxes.texts()[0].rfind("Não foi possível consultar o produto no serviço de dados: ", 0), 0u)
        << m_boxes.texts()[0];
    // A failed call is reported as a failure, not as a product that was not found.
    EXPECT_NE(text(win.eDisplay), "PRODUTO NÃO LOCALIZADO!");
    EXPECT_EQ(text(win.eTotalCupom), "18,90");
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);

    // A later lookup that is answered works as before.
    win.ClearFields();
    ringUp("1002", "1");
    EXPECT_EQ(win.tbVenda.RecordCount(), 2);
}

// The store's logo comes from "report/<Store>.bmp", found as the receipt finds it: a store name
// that would lead the path out of "report" shows no picture.
TEST_F(SaleScreen, TheLogoIsTheStoresBitmapInTheReportFolderOnly)
{
    // One small bitmap is saved in two places: as the store's file inside "report" and directly in
    // the executable folder.
    QImage bitmap(40, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::darkBlue);
    std::filesystem::create_directories(m_folder / "report");
    ASSERT_TRUE(bitmap.save(QString::fromStdString((m_folder / "report" / "lojanova.bmp").string()), "BMP"));
    ASSERT_TRUE(bitmap.save(QString::fromStdString((m_folder / "fora.bmp").string()), "BMP"));
    struct Case {
        const char *store;
        bool shown;
    };
    // Cases: the store's own file is shown; "../fora" would name the bitmap just outside "report"
    // and must show nothing; a store with no file shows nothing.
    for (const Case &c : {Case{"lojanova", true}, Case{"../fora", false}, Case{"outra", false}}) {
        SCOPED_TRACE(c.store);
        // Offline, so only the enterprise name decides which file is looked for.
        offline();
        dm->FEnterprise = c.store;
        SaleWindow &win = open();
        EXPECT_EQ(!win.imgLogo->pixmap().isNull(), c.shown);
    }
}

// What the program does after the demo login: the window opens online on the demo settings
// and the first product can be rung up.
TEST_F(SaleScreen, TheDemoLoginOpensAWindowReadyToSell)
{
    // A separate executable folder set up from the simulator; the program's folder points there
    // for this test only.
    testsupport::TempExeDir demo(sim);
    app::setExecutableFolder(demo.path().string());
    dm = std::make_unique<TdmPrincipalServices>();
    // The dialog runner fills the login as a cashier would and clicks OK, and startUp gets the
    // dialog's result.
    const bool started = app::startUp(*dm, [](QDialog &dialog) {
        auto &login = dynamic_cast<app::TFormLogin &>(dialog);
        login.show();
        login.eUsuario->setText(QStringLiteral("CAIXA"));
        login.eSenha->setText(QStringLiteral("1234"));
        login.btOk->click();
        return login.result();
    });
    ASSERT_TRUE(started);
    ASSERT_TRUE(dm->FOnLine);
    SaleWindow &win = open();
    EXPECT_EQ(text(win.StatusBar1[5]), "On-Line");
    EXPECT_EQ(text(win.StatusBar1[1]), "CAIXA");
    EXPECT_EQ(text(win.eRazaoSocial), "Loja Nova Comércio de Utilidades Ltda");
    ringUp("1001", "2");
    EXPECT_EQ(column("Descricao"), Strings{"CAFÉ TORRADO E MOÍDO 500G"});
    // 2 x 18,90 = 37,80, and the product copy is written into the demo folder.
    EXPECT_EQ(text(win.eTotalCupom), "37,80");
    EXPECT_TRUE(std::filesystem::is_regular_file(demo.path() / "produtos.dat"));
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    // Window, then module, are dropped before the folder is pointed back at the fixture's, so
    // TearDown works on its own folder.
    w.reset();
    dm.reset();
    app::setExecutableFolder(m_folder.string());
}
