/*
 * Drives the sale window's three list pages (products on F8, orders on F2, sellers on F5) through
 * simulated cashier keystrokes against a simulator shared by every test. The SaleLists fixture
 * resets that simulator and writes a config pointing at it. open() then builds a fresh services
 * object and window, online or offline, and puts the focus on the code field. Helpers send keys to
 * whichever widget has focus, ring up a counter item, import an order, and read back sale-table
 * columns, grid titles and the data routes the simulator logged. Answers to questions and inputs
 * must be queued in m_boxes before the keystroke that raises them.
 */
#include "ExeFolderTest.h"

#include "app/TDBGrid.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "tests/support/PlatformSim.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

#include <memory>
#include <optional>

using app::TdmPrincipalServices;
using app::TFormPrincipal;
using testsupport::PlatformSim;
using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;
using Box = app::ScriptedMessageBoxes::Box;

namespace
{

// Converts to std::string so expectations can compare the field directly with UTF-8 string
// literals such as "ÁGUA MINERAL 1,5L".
std::string text(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

std::string text(const QLabel *label)
{
    return label->text().toStdString();
}

// Owns the services object and the window across a test, so a test body can reopen the window and
// keep checking the same simulator.
class SaleLists : public ExeFolderTest
{
protected:
    // One simulator instance is shared by all tests, so any table a test replaces with setTable
    // stays replaced until the next reset.
    const PlatformSim &sim = PlatformSim::shared();
    std::unique_ptr<TdmPrincipalServices> dm;
    std::unique_ptr<TFormPrincipal> w;

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        // Reset before the config is written and before any window exists, so no request of this
        // test reaches a simulator still shaped by an earlier test.
        sim.reset();
        // CRLF-separated INI text; Customer=1 is the walk-in customer code that an order's
        // customer code is compared with.
        writeConfig("[Default]\r\nHost=" + sim.dataHost() +
                    "\r\nStore=lojanova\r\nCustomer=1\r\nCAFile=" + sim.endpoints().caFile + "\r\n");
    }
    void TearDown() override
    {
        // The window was built from *dm, so it is released first, while dm still exists.
        w.reset();
        dm.reset();
        ExeFolderTest::TearDown();
    }

    // Online, the config written in SetUp is read and FOnLine is set. Offline, enterprise and
    // customer are filled by hand and the config is not read. Each call replaces the previous
    // window and services object, so a reference returned by an earlier call must not be used
    // afterwards.
    TFormPrincipal &open(bool online = true)
    {
        // The old window goes before dm is replaced, because it was built on the old dm.
        w.reset();
        dm = std::make_unique<TdmPrincipalServices>();
        if (online) {
            EXPECT_TRUE(dm->GetConfig());
            dm->FOnLine = true;
        } else {
            dm->FEnterprise = "lojanova";
            dm->FCustomer = "1";
        }
        dm->FUser = "caixa";
        w = std::make_unique<TFormPrincipal>(*dm);
        w->resize(1280, 800);
        w->show();
        w->activateWindow();
        // Lets show and activation take effect so that the following setFocus actually moves the
        // focus.
        QApplication::processEvents();
        // Every later key starts from the code field, as at a fresh counter.
        w->eCodigo->setFocus();
        return *w;
    }

    // The cashier's keyboard: every key goes to the control that has the focus.
    static void key(int code, const QString &typed = {})
    {
        // An ASSERT in this void helper returns only from key, not from the calling test, so a
        // missing focus shows up as a failure while the test goes on.
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        // Press and release are both sent synchronously, so the event has been handled by the time
        // key returns.
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, typed);
        QApplication::sendEvent(target, &release);
    }
    static void type(const std::string &chars)
    {
        // The key code is the uppercased character, which for letters matches Qt's key values,
        // while the typed text keeps the original case; for 'a' that gives Qt::Key_A with text
        // "a".
        for (const QChar c : QString::fromStdString(chars))
            key(c.toUpper().unicode(), QString(c));
    }
    static void enter() { key(Qt::Key_Return, QStringLiteral("\r")); }

    // A counter item at its looked-up price.
    void ringUp(const std::string &code)
    {
        // Code, Enter to look it up, then one Enter to accept the proposed quantity and one to
        // accept the looked-up price. The item is added after the last Enter.
        w->eCodigo->setFocus();
        type(code);
        enter();
        // A failed lookup leaves the focus elsewhere; the two Enters would then go to the wrong
        // control, so the helper stops here.
        ASSERT_EQ(QApplication::focusWidget(), w->eQuantidade);
        enter();
        enter();
    }

    // F2 and a pick of that order with Enter in the order grid.
    void importOrder(const std::string &id)
    {
        // Locate moves the current order in the data set rather than in the grid, and the grid's
        // Enter acts on that current record.
        key(Qt::Key_F2);
        ASSERT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPedidos);
        ASSERT_TRUE(dm->rvPedidos.Locate("id", {id}));
        // Enter picks an order only from the order grid, so the focus must already be there after
        // F2.
        ASSERT_EQ(QApplication::focusWidget(), w->GridPedidos);
        enter();
    }

    // Walks tbVenda from First to Eof and leaves its cursor past the last row. Values come back as
    // the field's string form, with comma decimals and no trailing zeros, for example "18,9".
    Strings column(const char *field)
    {
        Strings out;
        platform::MemTable &t = w->tbVenda;
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldByName(field).AsString());
        return out;
    }
    // Column titles in display order, so any reordering or retitling of a grid column fails the
    // comparison.
    Strings titles(const app::TDBGrid *grid)
    {
        Strings out;
        for (const auto &c : grid->columns())
            out.push_back(c.title.toStdString());
        return out;
    }
    // Route of each request the simulator logged for its data service, in request order; paired
    // with clearLog to count the fetches of one action.
    Strings dataRoutes()
    {
        Strings out;
        for (const Json &r : sim.requestLog("data"))
            out.push_back(r["route"].get<std::string>());
        return out;
    }
};

} // namespace

// For each list key: the page, the display text, the left body widened to the body's width minus
// 4, the focus on the list's grid and its row count. Esc brings back the sale page and the narrow
// width.
TEST_F(SaleLists, EachListOpensWidenedAndEscLeavesIt)
{
    TFormPrincipal &win = open();
    // Read before any list opens, so it is the narrow width every Esc must restore.
    const int width = win.FBodyLeftWidth;
    const struct {
        int key;
        int page;
        const char *display;
        QWidget *grid;
        int rows;
    } lists[] = {
        {Qt::Key_F8, TFormPrincipal::pgProdutos, "LISTA DE PRODUTOS", win.DBGrid2, 6},
        {Qt::Key_F2, TFormPrincipal::pgPedidos, "LISTA DE PEDIDOS", win.GridPedidos, 2},
        {Qt::Key_F5, TFormPrincipal::pgVendedores, "LISTA DE VENDEDORES", win.DBGrid3, 2},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.display);
        key(list.key);
        EXPECT_EQ(win.pPrincipal->currentIndex(), list.page);
        EXPECT_EQ(text(win.eDisplay), list.display);
        EXPECT_EQ(win.BodyLeft->width(), win.Body->width() - 4);
        EXPECT_GT(win.BodyLeft->width(), width);
        EXPECT_EQ(QApplication::focusWidget(), list.grid);
        EXPECT_EQ(static_cast<app::TDBGrid *>(list.grid)->model()->rowCount(), list.rows);
        key(Qt::Key_Escape);
        EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
        EXPECT_EQ(win.BodyLeft->width(), width);
    }
    // Opening and leaving the three lists raises no message at all.
    EXPECT_TRUE(m_boxes.boxes().empty());

    // The order list is fetched whole each time, and the items follow the current order.
    sim.clearLog();
    key(Qt::Key_F2);
    // One F2 after clearing the log makes exactly two data requests, the order list first and its
    // items second.
    EXPECT_EQ(dataRoutes(),
              (Strings{"standard/lojanova/viewpedidovarejo", "standard/lojanova/viewpedidovarejoitens"}));
    EXPECT_EQ(win.GridPedidosItens->model()->rowCount(), 2);
    // Right after F2 the items grid shows the first order's items, 501 in column 0.
    EXPECT_EQ(win.GridPedidosItens->cellText(0, 0).toStdString(), "501");
    // Moving to order 502 refilters the items, whose first row has CAPACETE in the description
    // column.
    ASSERT_TRUE(dm->rvPedidos.Locate("id", {"502"}));
    EXPECT_EQ(win.GridPedidosItens->cellText(0, 2).toStdString(), "CAPACETE");
    // Row 1 of the order grid: the customer name sits in column 4 and the date in column 1, shown
    // as day/month/year.
    EXPECT_EQ(win.GridPedidos->cellText(1, 4).toStdString(), "José da Conceição");
    EXPECT_EQ(win.GridPedidos->cellText(1, 1).toStdString(), "11/12/2026");

    // Titles are compared by exact text and order for every list grid.
    EXPECT_EQ(titles(win.DBGrid2), (Strings{"ID", "Classe", "Fabricante", "Descrição", "Unidade", "Embalagem",
                                            "GTIM", "Estoque", "Preço Míinimo", "Preço 1", "Preço 2", "NCM",
                                            "CEST", "CFOP", "CST", "ICMS", "Origem"}));
    EXPECT_EQ(titles(win.GridPedidos),
              (Strings{"Pedido", "Data", "Vendedor", "ID Cliente", "Cliente", "CPF / CNPJ", "Valor"}));
    EXPECT_EQ(titles(win.GridPedidosItens),
              (Strings{"Pedido", "Código", "Descrição", "Unidade", "Quantidade", "P. Unitário", "Total",
                       "GTIM", "NCM", "CEST", "CFOP", "CST", "ICMS", "Origem"}));
    EXPECT_EQ(titles(win.DBGrid3), (Strings{"ID", "Nome", "e-Mail", "Telefone", "Celular", "Filo",
                                            "CPF / CNPJ", "Função", "Supervisor"}));
}

// From the payment page on, none of the three list keys changes the page or sends a data request.
// FormKeyDown is called directly, so the focus plays no part.
TEST_F(SaleLists, ListKeysDoNothingFromThePaymentPageOn)
{
    TFormPrincipal &win = open();
    for (const int status : {app::ssPagamento, app::ssRecebendo, app::ssEmitindo}) {
        win.FStatus = status;
        for (const int k : {Qt::Key_F2, Qt::Key_F5, Qt::Key_F8}) {
            // Cleared for each key, so every key's requests are checked on their own.
            sim.clearLog();
            win.FormKeyDown(k);
            EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda) << status << " " << k;
            EXPECT_TRUE(dataRoutes().empty());
        }
    }
}

TEST_F(SaleLists, OfflineTheOrderListIsRefusedAndTheOthersShowTheCopies)
{
    // Copies left by an online run.
    open();
    // Reopened offline over the same simulator: no config is read and enterprise and customer are
    // set by hand.
    TFormPrincipal &win = open(false);

    key(Qt::Key_F2);
    // The order list is refused with a warning captioned "Aviso..." and the sale page stays.
    EXPECT_EQ(m_boxes.texts(), (Strings{"Não é possível listar os pedidos em modo Off-Line!"}));
    EXPECT_EQ(m_boxes.boxes().front().caption, "Aviso...");
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);

    // Products and sellers still open offline, with the same 6 and 2 rows as online.
    key(Qt::Key_F8);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgProdutos);
    EXPECT_EQ(win.DBGrid2->model()->rowCount(), 6);
    key(Qt::Key_Escape);
    key(Qt::Key_F5);
    EXPECT_EQ(win.DBGrid3->model()->rowCount(), 2);
}

// Enter on product 1005 goes back to the narrow sale page with code, description, price and
// quantity filled, and the focus on the quantity, as after typing the code.
TEST_F(SaleLists, AProductPickedFromTheListGoesOnAsIfTyped)
{
    TFormPrincipal &win = open();
    key(Qt::Key_F8);
    ASSERT_TRUE(dm->rvProdutos.Locate("id", {"1005"}));
    enter();
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    EXPECT_EQ(win.BodyLeft->width(), win.FBodyLeftWidth);
    EXPECT_EQ(text(win.eCodigo), "1005");
    EXPECT_EQ(text(win.eDisplay), "ÁGUA MINERAL 1,5L");
    EXPECT_EQ(text(win.ePreco), "3,25");
    EXPECT_EQ(text(win.eQuantidade), "1");
    EXPECT_EQ(QApplication::focusWidget(), win.eQuantidade);
    // 3 × 3,25 = 9,75, so the typed 3 replaces the proposed 1 rather than making 13.
    type("3");
    enter();
    enter();
    EXPECT_EQ(column("Codigo"), (Strings{"1005"}));
    EXPECT_EQ(column("TotalItem"), (Strings{"9,75"}));
    EXPECT_EQ(text(win.eTotalCupom), "9,75");

    // A serial product by double click: the quantity stays 1 and the price takes the focus.
    key(Qt::Key_F8);
    ASSERT_TRUE(dm->rvProdutos.Locate("id", {"1003"}));
    // The double click is emitted straight on the grid; product 1003 was already made current by
    // the Locate above.
    emit win.DBGrid2->doubleClicked(win.DBGrid2->model()->index(2, 0));
    EXPECT_EQ(text(win.eCodigo), "1003");
    // A serial product keeps quantity 1: the field is disabled and the focus skips to the price.
    EXPECT_FALSE(win.eQuantidade->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), win.ePreco);
}

// A picked seller is stored by id and shown as "id - name". The sale stays free and the display
// empty, and no question is asked while no seller is set.
TEST_F(SaleLists, SellerPickedAndChangedOnlyAfterTheQuestion)
{
    TFormPrincipal &win = open();
    key(Qt::Key_F5);
    ASSERT_TRUE(dm->rvVendedores.Locate("id", {"8"}));
    enter();
    EXPECT_EQ(win.FVendedor, 8);
    EXPECT_EQ(text(win.lbVendedor), "8 - Sérgio Araújo");
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    EXPECT_EQ(win.BodyLeft->width(), win.FBodyLeftWidth);
    EXPECT_EQ(text(win.eDisplay), "");
    EXPECT_EQ(win.FStatus, app::ssLivre);
    EXPECT_TRUE(m_boxes.boxes().empty());

    // Once a seller is set, each new pick asks whether to change it. No keeps seller 8 and Yes
    // switches to 7, and the sale page returns either way.
    for (const bool yes : {false, true}) {
        m_boxes.clear();
        m_boxes.answerQuestion(yes);
        key(Qt::Key_F5);
        ASSERT_TRUE(dm->rvVendedores.Locate("id", {"7"}));
        enter();
        EXPECT_EQ(m_boxes.texts(), (Strings{"Deseja alterar o vendedor atual?"}));
        EXPECT_EQ(win.FVendedor, yes ? 7 : 8);
        EXPECT_EQ(text(win.lbVendedor), yes ? "7 - Ana Lúcia" : "8 - Sérgio Araújo");
        EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    }

    // A free cashier after a finished sale keeps "CAIXA LIVRE" on the display.
    win.FOpen = true;
    // The No is queued because a seller is already set; Enter then picks the current seller, and
    // the display falls back to "CAIXA LIVRE" since FOpen is true.
    m_boxes.answerQuestion(false);
    key(Qt::Key_F5);
    enter();
    EXPECT_EQ(text(win.eDisplay), "CAIXA LIVRE");
}

TEST_F(SaleLists, AnOrderImportedAfterACounterItem)
{
    TFormPrincipal &win = open();
    ringUp("1001");
    ASSERT_EQ(column("Codigo"), (Strings{"1001"}));

    // Queued before the import; the serial is stored uppercased, as "CX-77A" below shows.
    m_boxes.answerInput(std::string("cx-77a"));
    importOrder("502");

    // Order rows are numbered on after the counter row. The counter row has an empty order number,
    // and product 1002 (KG) keeps its order quantity of 2.
    EXPECT_EQ(column("Item"), (Strings{"1", "2", "3"}));
    EXPECT_EQ(column("Pedido"), (Strings{"", "502", "502"}));
    EXPECT_EQ(column("Codigo"), (Strings{"1001", "1003", "1002"}));
    EXPECT_EQ(column("Descricao"), (Strings{"CAFÉ TORRADO E MOÍDO 500G", "CAPACETE", "MAÇÃ FUJI"}));
    EXPECT_EQ(column("Unidade"), (Strings{"UN", "UN", "KG"}));
    EXPECT_EQ(column("Quantidade"), (Strings{"1", "1", "2"}));
    EXPECT_EQ(column("Preco"), (Strings{"18,9", "299,9", "10"}));
    EXPECT_EQ(column("TotalItem"), (Strings{"18,9", "299,9", "20"}));
    EXPECT_EQ(column("Serie"), (Strings{"N", "S", "N"}));
    EXPECT_EQ(column("NumeroSerie"), (Strings{"", "CX-77A", ""}));
    EXPECT_EQ(column("ean"), (Strings{"7891234567895", "7890000000017", ""}));
    EXPECT_EQ(column("NCM"), (Strings{"09012100", "65061000", "08081000"}));
    EXPECT_EQ(column("CST"), (Strings{"00", "00", "40"}));
    EXPECT_EQ(column("CFOP"), (Strings{"5102", "5102", "5102"}));
    EXPECT_EQ(column("ICMS"), (Strings{"18", "18", "0"}));

    // The serial number was asked once, for the one serial row.
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Input);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Produto com número de série");
    EXPECT_EQ(m_boxes.boxes()[0].text, "Número de Série");

    // 18,9 + 299,9 + 2 × 10 = 338,8, and with nothing paid the balance equals the total.
    EXPECT_DOUBLE_EQ(win.FValorVenda, 338.8);
    EXPECT_DOUBLE_EQ(win.FSaldo, 338.8);
    EXPECT_EQ(text(win.eTotalCupom), "338,80");
    EXPECT_EQ(win.FVendedor, 8);
    EXPECT_EQ(text(win.lbVendedor), "8 - Sérgio Araújo");
    EXPECT_EQ(win.FPedidos, (Strings{"502"}));
    // The import leaves the sale in progress, back on the narrow sale page with the focus on the
    // code field.
    EXPECT_EQ(win.FStatus, app::ssVenda);
    EXPECT_FALSE(win.FOpen);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    EXPECT_EQ(win.BodyLeft->width(), win.FBodyLeftWidth);
    EXPECT_EQ(text(win.eDisplay), "");
    EXPECT_EQ(QApplication::focusWidget(), win.eCodigo);

    // A counter product typed afterwards merges into the order row with its code, at that
    // row's price.
    m_boxes.answerQuestion(true);
    ringUp("1002");
    // 1002 joins the order row with the same code instead of adding a fourth row: 2 + 1 = 3 at 10
    // each, and 338,80 + 10 = 348,80.
    EXPECT_EQ(column("Quantidade"), (Strings{"1", "1", "3"}));
    EXPECT_EQ(text(win.eTotalCupom), "348,80");
}

// A free cashier turns into a sale on import. Order 501 brings two rows totalling 41,29 and sets
// seller 7, with no serial input and no question.
TEST_F(SaleLists, ImportingTurnsAFreeCashierIntoASale)
{
    TFormPrincipal &win = open();
    win.FOpen = true;
    importOrder("501");
    EXPECT_EQ(win.FStatus, app::ssVenda);
    EXPECT_FALSE(win.FOpen);
    EXPECT_EQ(column("Item"), (Strings{"1", "2"}));
    EXPECT_EQ(text(win.eTotalCupom), "41,29");
    EXPECT_EQ(win.FVendedor, 7);
    EXPECT_EQ(text(win.lbVendedor), "7 - Ana Lúcia");
    // The walk-in customer's order leaves the sale without customer.
    EXPECT_EQ(win.FCliente->FID, 0);
    EXPECT_EQ(text(win.lbCliente), "");
    EXPECT_TRUE(m_boxes.boxes().empty());
}

TEST_F(SaleLists, AnOrderGoesIntoASaleOnceEvenWithoutItems)
{
    // Order 501 loses its items on the service.
    Json items = Json::array();
    // Every item row except those of order 501 is kept, so 501 still appears in the order list but
    // has no items.
    for (const Json &row : sim.table("lojanova", "viewpedidovarejoitens"))
        if (row["pedido"] != 501)
            items.push_back(row);
    sim.setTable("lojanova", "viewpedidovarejoitens", items);

    TFormPrincipal &win = open();
    // Each order is imported once and then again. The second import is refused with a message,
    // leaves rows and total unchanged and stays on the order page, so Esc is needed.
    for (const char *id : {"501", "502"}) {
        SCOPED_TRACE(id);
        m_boxes.clear();
        // Order 502 has a serial row and another seller than 501, so an input and a Yes are queued
        // before it.
        if (std::string(id) == "502") {
            m_boxes.answerInput(std::string("sn1"));
            m_boxes.answerQuestion(true);
        }
        importOrder(id);
        const Strings rows = column("Item");
        const double total = win.FValorVenda;
        m_boxes.clear();

        importOrder(id);
        EXPECT_EQ(m_boxes.texts(), (Strings{"Esse pedido já foi adicionado na venda."}));
        EXPECT_EQ(column("Item"), rows);
        EXPECT_EQ(win.FValorVenda, total);
        EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPedidos);
        key(Qt::Key_Escape);
    }
    // 501 is recorded as imported although it added no rows, which is what makes its second import
    // refused.
    EXPECT_EQ(win.FPedidos, (Strings{"501", "502"}));
}

// With 501 setting seller 7, order 502 asks to change the seller in a "Confirmação" box whose two
// sentences are joined by "\r".
TEST_F(SaleLists, AnOrderOfAnotherSellerIsTakenOnlyOnYes)
{
    TFormPrincipal &win = open();
    importOrder("501");
    ASSERT_EQ(win.FVendedor, 7);

    // No: the order stays out, and so do its seller and its customer.
    m_boxes.answerQuestion(false);
    importOrder("502");
    EXPECT_EQ(m_boxes.texts(), (Strings{"Esse pedido não pertence ao vendedor da venda atual. \r"
                                        "Deseja alterar o vendedor atual?"}));
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Confirmação");
    // No leaves out the order, its seller and its customer, and the total stays 41,29. The order
    // page remains open, so Esc follows.
    EXPECT_EQ(column("Item"), (Strings{"1", "2"}));
    EXPECT_EQ(win.FVendedor, 7);
    EXPECT_EQ(text(win.lbVendedor), "7 - Ana Lúcia");
    EXPECT_EQ(win.FCliente->FID, 0);
    EXPECT_EQ(text(win.lbCliente), "");
    EXPECT_EQ(win.FPedidos, (Strings{"501"}));
    EXPECT_EQ(text(win.eTotalCupom), "41,29");
    key(Qt::Key_Escape);

    // Yes: the second order's items follow the first's, and its seller is the sale's.
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    m_boxes.answerInput(std::string("sn-2"));
    importOrder("502");
    // Yes appends 502's rows as items 3 and 4 and switches to seller 8: 41,29 + 299,9 + 20 =
    // 361,19.
    EXPECT_EQ(column("Item"), (Strings{"1", "2", "3", "4"}));
    EXPECT_EQ(column("Pedido"), (Strings{"501", "501", "502", "502"}));
    EXPECT_EQ(win.FVendedor, 8);
    EXPECT_EQ(text(win.lbVendedor), "8 - Sérgio Araújo");
    EXPECT_EQ(win.FPedidos, (Strings{"501", "502"}));
    EXPECT_EQ(text(win.eTotalCupom), "361,19");
}

// Selecting 502's second item makes it current (RecNo is 1-based, so 2). The double click on the
// order still imports both items: 299,9 + 20 = 319,90.
TEST_F(SaleLists, TheWholeOrderIsImportedWhateverItemIsCurrent)
{
    TFormPrincipal &win = open();
    m_boxes.answerInput(std::string("sn"));
    key(Qt::Key_F2);
    ASSERT_TRUE(dm->rvPedidos.Locate("id", {"502"}));
    // The cashier looked at the last item of the order before picking it.
    win.GridPedidosItens->selectRow(1);
    ASSERT_EQ(dm->rvPedidosItens.RecNo(), 2);
    win.GridPedidos->setFocus();
    emit win.GridPedidos->doubleClicked(win.GridPedidos->model()->index(1, 0));

    EXPECT_EQ(column("Codigo"), (Strings{"1003", "1002"}));
    EXPECT_EQ(text(win.eTotalCupom), "319,90");
}

// With no orders, both Enter and a direct GradePedido call do nothing: no order recorded, no row,
// still free, still on the order page and silent.
TEST_F(SaleLists, APickOnAnEmptyOrderListDoesNothing)
{
    sim.setTable("lojanova", "viewpedidovarejo", Json::array());
    TFormPrincipal &win = open();
    key(Qt::Key_F2);
    ASSERT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPedidos);
    EXPECT_EQ(win.GridPedidosItens->model()->rowCount(), 0);
    enter();
    win.GradePedido();
    EXPECT_TRUE(win.FPedidos.empty());
    EXPECT_EQ(win.FStatus, app::ssLivre);
    EXPECT_EQ(win.tbVenda.RecordCount(), 0);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPedidos);
    EXPECT_TRUE(m_boxes.boxes().empty());
}

TEST_F(SaleLists, AnOrderListTheServiceDoesNotSendIsSaidSo)
{
    TFormPrincipal &win = open();
    // The data service answers 500 with an HTML body. An error box naming the order list appears,
    // the sale page stays and the order set is left empty.
    sim.force({{"service", "data"}, {"status", 500}, {"body", "<html>"}});
    key(Qt::Key_F2);
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].icon, app::MessageBoxes::Icon::Error);
    EXPECT_NE(m_boxes.boxes()[0].text.find("Não foi possível listar os pedidos"), std::string::npos);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    EXPECT_TRUE(dm->rvPedidos.IsEmpty());
    // The items link is back: the next list works as usual.
    m_boxes.clear();
    // The second F2 lists normally and the items grid shows 2 rows again.
    key(Qt::Key_F2);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPedidos);
    EXPECT_EQ(win.GridPedidosItens->model()->rowCount(), 2);
}

// Code 1 equals Customer=1 in the config and 0 means none, so both leave FID 0 and an empty label.
// Code 21 loads that customer, labelled "document - name".
TEST_F(SaleLists, AnOrderCustomerIsLoadedOnlyForARegisteredCustomer)
{
    // The same document on order 501 under three customer codes: the walk-in code ("Customer"
    // in Config.ini), no customer, and the customer's own code.
    const struct {
        int codigocliente;
        std::int32_t id;
        const char *label;
    } cases[] = {{1, 0, ""}, {0, 0, ""}, {21, 21, "52998224725 - José da Conceição"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codigocliente);
        // The order table is copied, edited and written back before each open, so every case
        // starts from a new window on the edited data.
        Json orders = sim.table("lojanova", "viewpedidovarejo");
        for (Json &row : orders)
            if (row["id"] == 501) {
                row["codigocliente"] = c.codigocliente;
                row["cpfcnpj"] = "52998224725";
            }
        sim.setTable("lojanova", "viewpedidovarejo", orders);
        TFormPrincipal &win = open();
        m_boxes.clear();
        importOrder("501");
        EXPECT_EQ(win.FCliente->FID, c.id);
        EXPECT_EQ(text(win.lbCliente), c.label);
        EXPECT_TRUE(m_boxes.boxes().empty());
        EXPECT_EQ(win.FPedidos, (Strings{"501"}));
    }
}

TEST_F(SaleLists, AnOrderCustomerReplacesTheWholeRecord)
{
    TFormPrincipal &win = open();
    // What a record held before must not survive into the order's customer.
    win.FCliente->FIE = "110042490";
    win.FCliente->FState = "RJ";
    m_boxes.answerInput(std::string("sn"));
    importOrder("502");
    const dataplatform::TCustomer &c = *win.FCliente;
    EXPECT_EQ(c.FID, 21);
    EXPECT_EQ(c.FCPFCNPJ, "52998224725");
    EXPECT_EQ(c.FName, "José da Conceição");
    EXPECT_EQ(c.FIE, "");
    EXPECT_EQ(c.FState, "SP");
    EXPECT_EQ(c.FZipCode, "01011000");
    EXPECT_EQ(c.FCityCode, 3550308);
    EXPECT_EQ(c.FStreet, "Rua São Bento");
    EXPECT_EQ(text(win.lbCliente), "52998224725 - José da Conceição");
    // Loading the customer raises no message; the single box is the serial input for 502.
    EXPECT_EQ(m_boxes.boxes().size(), 1u); // the serial number only
}

TEST_F(SaleLists, AnOrderOfAnotherCustomerIsTakenOnlyOnYes)
{
    constexpr const char *kQuestion =
        "Esse pedido não pertence ao Clente da venda atual. \rDeseja incluir o pedido na venda mesmo assim?";
    // Replaces the record with a new one (ID 1) and sets the label directly, as a customer already
    // chosen for the sale.
    const auto maria = [](TFormPrincipal &win) {
        win.FCliente = std::make_unique<dataplatform::TCustomer>();
        win.FCliente->FID = 1;
        win.FCliente->FCPFCNPJ = "12345678909";
        win.FCliente->FName = "Maria Antônia Gonçalves";
        win.FCliente->FEMail = "maria.antonia@example.com";
        win.lbCliente->setText(QStringLiteral("12345678909 - Maria Antônia Gonçalves"));
    };

    TFormPrincipal &win = open();
    maria(win);

    // No: nothing of the order reaches the sale.
    m_boxes.answerQuestion(false);
    // No to the customer question keeps all of 502 out: no rows, no seller, no order recorded,
    // still free.
    importOrder("502");
    EXPECT_EQ(m_boxes.texts(), (Strings{kQuestion}));
    EXPECT_EQ(win.FCliente->FID, 1);
    EXPECT_EQ(text(win.lbCliente), "12345678909 - Maria Antônia Gonçalves");
    EXPECT_EQ(win.FVendedor, 0);
    EXPECT_EQ(win.tbVenda.RecordCount(), 0);
    EXPECT_TRUE(win.FPedidos.empty());
    EXPECT_EQ(win.FStatus, app::ssLivre);
    key(Qt::Key_Escape);

    // A walk-in order raises no question and keeps the sale's customer.
    m_boxes.clear();
    // Order 501 has the walk-in code, so it asks nothing, keeps Maria and sets seller 7.
    importOrder("501");
    EXPECT_TRUE(m_boxes.boxes().empty());
    EXPECT_EQ(win.FCliente->FID, 1);
    ASSERT_EQ(win.FVendedor, 7);

    // Yes to the customer but No to the seller: the order stays out, and the sale keeps its
    // customer as well as its seller.
    m_boxes.answerQuestion(true);
    m_boxes.answerQuestion(false);
    importOrder("502");
    EXPECT_EQ(m_boxes.texts(), (Strings{kQuestion, "Esse pedido não pertence ao vendedor da venda atual. \r"
                                                   "Deseja alterar o vendedor atual?"}));
    // Even after Yes to the customer, a No to the seller keeps Maria whole, e-mail included, so
    // nothing of the order's customer was applied.
    EXPECT_EQ(win.FCliente->FID, 1);
    EXPECT_EQ(win.FCliente->FEMail, "maria.antonia@example.com");
    EXPECT_EQ(text(win.lbCliente), "12345678909 - Maria Antônia Gonçalves");
    EXPECT_EQ(win.FVendedor, 7);
    EXPECT_EQ(win.FPedidos, (Strings{"501"}));
    key(Qt::Key_Escape);

    // Yes to both: the order's customer becomes the sale's.
    m_boxes.clear();
    // Yes to both: customer 21 with his own e-mail, seller 8, and 502 recorded after 501.
    m_boxes.answerQuestion(true);
    m_boxes.answerQuestion(true);
    m_boxes.answerInput(std::string("sn"));
    importOrder("502");
    EXPECT_EQ(win.FCliente->FID, 21);
    EXPECT_EQ(win.FCliente->FEMail, "jose.conceicao@example.com");
    EXPECT_EQ(text(win.lbCliente), "52998224725 - José da Conceição");
    EXPECT_EQ(win.FVendedor, 8);
    EXPECT_EQ(win.FPedidos, (Strings{"501", "502"}));
}

// The sale's customer has ID 21 with a punctuated document. The order's customer is taken as the
// same, so the only box is the serial input and the ID stays 21.
TEST_F(SaleLists, AnOrderOfTheSalesOwnCustomerAsksNothing)
{
    TFormPrincipal &win = open();
    win.FCliente->FID = 21;
    win.FCliente->FCPFCNPJ = "529.982.247-25";
    win.FCliente->FName = "José da Conceição";
    m_boxes.answerInput(std::string("sn"));
    importOrder("502");
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Input);
    EXPECT_EQ(win.FCliente->FID, 21);
    EXPECT_EQ(win.FPedidos, (Strings{"502"}));
}
