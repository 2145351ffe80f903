#include "CashierKeys.h"
#include "DisplayTesting.h"
#include "ExeFolderTest.h"

#include "app/MessageBoxes.h"
#include "app/emission/SaleAmounts.h"
#include "app/emission/SaleNFCeMatch.h"
#include "app/Startup.h"
#include "app/TDBGrid.h"
#include "app/TFormNFCe.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "app/emission/UsedNumbers.h"
#include "fiscal/FisUtil.h"
#include "platform/DateTime.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using displaytest::differentShare;
using displaytest::grabScreen;
using displaytest::Keyboard;
using displaytest::ModalCashier;
using displaytest::waitUntil;
using testsupport::PlatformSim;
using testsupport::TempExeDir;

namespace
{

const QRect kScreen(0, 0, 1366, 768);

// The sale window on the shop's screen, online against the simulator, with the real message
// boxes and the real print preview; receipts print into a PDF file.
class SaleOnScreen : public ExeFolderTest
{
protected:
    const PlatformSim &sim = PlatformSim::shared();
    std::unique_ptr<app::TdmPrincipalServices> dm;
    std::unique_ptr<app::TFormPrincipal> w;
    ModalCashier cashier;

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        app::setMessageBoxes(nullptr);
        sim.reset();
        std::string config = "[Default]\r\n";
        for (const auto &[key, value] :
             TempExeDir::with(TempExeDir::configFor(sim), "Printer", (m_folder / "recibo.pdf").string()))
            config += key + "=" + value + "\r\n";
        writeConfig(config);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == w.get() && w->windowHandle()->isExposed() &&
                   QApplication::focusWidget() == w->eCodigo;
        })) << "the sale window never got the focus";
    }
    // The program's start: the sale window after an online login, shown.
    void openWindow()
    {
        w.reset();
        dm = std::make_unique<app::TdmPrincipalServices>();
        ASSERT_TRUE(dm->GetConfig());
        dm->FOnLine = true;
        dm->FUser = "caixa";
        w = std::make_unique<app::TFormPrincipal>(*dm);
        showWindow();
    }
    // The window over the whole screen, with the keyboard.
    virtual void showWindow()
    {
        w->setGeometry(kScreen);
        w->show();
        // Without a window manager only the program gives a window the keyboard.
        w->activateWindow();
    }

    void TearDown() override
    {
        w.reset();
        dm.reset();
        ExeFolderTest::TearDown();
    }

    Keyboard keyboard;

    // A step that types `keysym` on the window on top once `accept` says it is the one and it is
    // on the screen with the keyboard. A window that never gets the keyboard is a failure; the key
    // then goes to it all the same, so that the road goes on.
    ModalCashier::Step typeOn(std::function<bool(QWidget &)> accept, std::uint32_t keysym)
    {
        auto waiting = std::make_shared<QElapsedTimer>();
        return [this, accept, keysym, waiting](QWidget &modal) {
            if (!accept(modal) || !modal.windowHandle() || !modal.windowHandle()->isExposed())
                return false;
            if (keyboard.focusWindow() == modal.winId())
                return keyboard.press(keysym);
            if (!waiting->isValid())
                waiting->start();
            if (waiting->elapsed() < 3000)
                return false;
            ADD_FAILURE() << modal.metaObject()->className() << " \"" << modal.windowTitle().toStdString()
                          << "\" never had the keyboard";
            return keyboard.pressOn(static_cast<xcb_window_t>(modal.winId()), keysym);
        };
    }
    // A step that closes the receipt's preview with Esc, once it shows the receipt.
    ModalCashier::Step closeThePreview()
    {
        return typeOn(
            [](QWidget &modal) {
                auto *preview = modal.findChild<QPrintPreviewWidget *>();
                return preview && preview->pageCount() > 0;
            },
            Keyboard::Escape);
    }
    ModalCashier::Step typeOnBox(const char *text, std::uint32_t keysym)
    {
        const QString start = QString::fromUtf8(text);
        return typeOn([start](QWidget &modal) { return ModalCashier::shownBox(modal, start) != nullptr; },
                      keysym);
    }

    // The sale window has the keyboard, in `field`: it is the window Qt and the X server give the
    // keys to. False, after a failure that says where the keyboard is, when that never comes.
    bool keyboardIn(QWidget *field)
    {
        if (waitUntil([&] {
                return QApplication::activeWindow() == w.get() && QApplication::focusWidget() == field &&
                       keyboard.focusWindow() == w->winId();
            }))
            return true;
        ADD_FAILURE() << "active: " << QApplication::activeWindow()
                      << ", focus: " << QApplication::focusWidget() << " (not " << field
                      << "), X focus: " << keyboard.focusWindow() << " (the sale window: " << w->winId()
                      << ")";
        return false;
    }

    // The sale window has the keyboard again, after a box or another window closed: the keys
    // the cashier types next reach it.
    bool activeAgain()
    {
        return waitUntil([&] { return QApplication::activeWindow() == w.get() && QApplication::focusWidget(); });
    }

    // A coffee at 10,00 keyed in, no customer, and the payment page with `paid` in cash: the
    // next Enter covers the sale (and shows the change of a larger payment) and asks whether to
    // emit.
    void coveredInCash(const std::string &paid = "10,00")
    {
        ASSERT_NO_FATAL_FAILURE(coffeeKeyedIn());
        ASSERT_NO_FATAL_FAILURE(paidInCash(paid));
    }
    // A coffee at 10,00 keyed in: the sale is open.
    void coffeeKeyedIn()
    {
        retype(w->eCodigo, "1001");
        enter();
        enter();
        retype(w->ePreco, "10,00");
        enter();
        ASSERT_EQ(w->FStatus, app::ssVenda);
    }
    // No customer, and the payment page with `paid` in cash.
    void paidInCash(const std::string &paid)
    {
        cashier.then(ModalCashier::answer(QStringLiteral("Deseja emitir a NFC-e sem Cliente?"), QMessageBox::Yes));
        key(Qt::Key_F3);
        w->eCliCPF->setFocus();
        enter();
        ASSERT_EQ(w->pPrincipal->currentIndex(), app::TFormPrincipal::pgPagamento);
        ASSERT_TRUE(activeAgain());
        w->ePagamento->setFocus();
        w->ePagamento->setCurrentIndex(0);
        enter();
        ASSERT_EQ(QApplication::focusWidget(), w->eValor);
        retype(w->eValor, paid);
        ASSERT_TRUE(waitUntil([&] { return cashier.done(); }));
    }

    // A covered sale emitted and authorised, whose XML download (once) fails: the page stays on
    // the authorised NFC-e, the keyboard on "Imprimir".
    void authorisedWithAFailedDownload()
    {
        coveredInCash();
        sim.force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"status", 404}, {"body", "não achei"}});
        cashier.then(typeOnBox("Confirma a Emissão da NFC-e?", Keyboard::Return));
        cashier.then(
            typeOn([](QWidget &modal) { return modal.windowTitle() == QStringLiteral("Kelvora PDV"); },
                   Keyboard::Return));
        enter();
        ASSERT_TRUE(waitUntil([&] { return cashier.done(); }, 15000));
        ASSERT_EQ(w->FStatus, app::ssEmitindo);
        ASSERT_EQ(w->eDisplay->text(), QStringLiteral("NFC-e 457   AUTORIZADA"));
        EXPECT_TRUE(keyboardIn(w->btImprimir));
    }
};

// Steady milliseconds, comparable across threads.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Once the emission is confirmed, the NFC-e job blocks the window for as long as the service
// takes. All that time the screen shows the sale window, with the band saying what it waits for,
// where the question box stood: not the picture of a box that no longer exists.
TEST_F(SaleOnScreen, AClosedBoxLeavesNoPictureDuringTheServiceCall)
{
    coveredInCash();
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"delay", 3}, {"stat", 539},
               {"motive", "Rejeição: Duplicidade de NF-e"}});
    const QImage before = grabScreen(kScreen);

    // The window's own thread beats while it runs its loop; a beat missing for a second means it
    // is blocked in the service call.
    std::atomic<long long> beat{nowMs()};
    QTimer heart;
    QObject::connect(&heart, &QTimer::timeout, [&] { beat = nowMs(); });
    heart.start(10);

    QRect boxArea;
    QImage box, during;
    std::thread watcher;
    cashier.then([&](QWidget &modal) {
        QMessageBox *shown = ModalCashier::shownBox(modal, QStringLiteral("Confirma a Emissão da NFC-e?"));
        if (!shown)
            return false;
        boxArea = shown->frameGeometry() & kScreen;
        box = grabScreen(boxArea);
        if (differentShare(box, before.copy(boxArea)) < 0.05)
            return false; // not painted yet
        watcher = std::thread([&] {
            const long long start = nowMs();
            while (nowMs() - beat < 1000 && nowMs() - start < 15000)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            during = grabScreen(boxArea);
        });
        shown->button(QMessageBox::Yes)->click();
        return true;
    });
    cashier.then(ModalCashier::answer(QStringLiteral("Não foi possível emitir a NFC-e"), QMessageBox::Ok));
    enter();
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }));
    heart.stop();
    ASSERT_TRUE(watcher.joinable()) << "the question never showed";
    watcher.join();

    ASSERT_FALSE(boxArea.isEmpty());
    ASSERT_FALSE(during.isNull());
    EXPECT_GT(differentShare(box, before.copy(boxArea)), 0.05) << "the box was on the screen";
    EXPECT_LT(differentShare(during, before.copy(boxArea)), 0.02) << "the window's content where the box was";
    EXPECT_GT(differentShare(during, box), 0.05) << "not the box";
    EXPECT_EQ(w->FStatus, app::ssEmitindo);
}

// The receipt of an authorised sale ends in the preview. When the cashier closes it, the sale
// window has the keyboard again, in the product field, ready for the next customer.
TEST_F(SaleOnScreen, AfterThePreviewTheProductFieldHasTheKeyboard)
{
    coveredInCash();
    cashier.then(ModalCashier::answer(QStringLiteral("Confirma a Emissão da NFC-e?"), QMessageBox::Yes));
    bool previewed = false;
    cashier.then([&](QWidget &modal) {
        auto *preview = modal.findChild<QPrintPreviewWidget *>();
        if (!preview || preview->pageCount() == 0 || !modal.windowHandle()->isExposed())
            return false;
        previewed = QApplication::activeWindow() == &modal;
        modal.close();
        return true;
    });
    enter();
    EXPECT_TRUE(cashier.done());
    EXPECT_TRUE(previewed) << "the preview had the keyboard while it was open";
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_TRUE(waitUntil([&] {
        return QApplication::activeWindow() == w.get() && QApplication::focusWidget() == w->eCodigo;
    })) << "active: " << QApplication::activeWindow() << ", focus: " << QApplication::focusWidget();
    type("1001");
    EXPECT_EQ(w->eCodigo->text(), QStringLiteral("1001"));
}

// The emission page is worked from the keyboard. A job whose fate stays unknown leaves the
// focus on "Tentar Novamente"; F4 there names the risk and Enter keeps the sale; Enter on the
// button sends the sale again, and the cashier ends in the product field.
TEST_F(SaleOnScreen, AfterAnUnknownOutcomeEnterTriesAgain)
{
    coveredInCash();
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"drop", true}});
    cashier.then(typeOnBox("Confirma a Emissão da NFC-e?", Keyboard::Return));
    cashier.then(typeOnBox("O resultado da NFC-e 457 é desconhecido", Keyboard::Return));
    enter();
    ASSERT_TRUE(waitUntil([&] { return cashier.done(); }));
    ASSERT_EQ(w->FStatus, app::ssEmitindo);
    ASSERT_EQ(w->pPrincipal->currentIndex(), app::TFormPrincipal::pgEmissaoDFe);
    EXPECT_TRUE(keyboardIn(w->btNovamente));

    cashier.then(typeOnBox("A NFC-e 457 pode ter sido autorizada.", Keyboard::Return));
    ASSERT_TRUE(keyboard.press(Keyboard::F4));
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); })) << "F4 asked nothing";
    EXPECT_EQ(w->FStatus, app::ssEmitindo) << "Enter cancelled the sale";
    EXPECT_TRUE(keyboardIn(w->btNovamente));

    cashier.then(closeThePreview());
    ASSERT_TRUE(keyboard.press(Keyboard::Return));
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }, 15000))
        << "Enter on \"Tentar Novamente\" sent nothing";
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_TRUE(keyboardIn(w->eCodigo));
}

// The XML download fails after the authorisation: the page stays on the authorised NFC-e with the
// keyboard on "Imprimir". Esc there asks nothing: the box says the NFC-e stays valid and where to
// print it, and Enter on it frees the cashier, in the product field.
TEST_F(SaleOnScreen, AfterAFailedPrintEscAndEnterFreeTheCashier)
{
    ASSERT_NO_FATAL_FAILURE(authorisedWithAFailedDownload());

    cashier.then(typeOnBox("A NFC-e 457 desta venda está autorizada e continua válida", Keyboard::Return));
    ASSERT_TRUE(keyboard.press(Keyboard::Escape));
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); })) << "Esc showed no box";
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_EQ(w->eDisplay->text(), QStringLiteral("CAIXA LIVRE"));
    EXPECT_TRUE(keyboardIn(w->eCodigo));
    EXPECT_EQ(sim.documents().size(), 1u);
}

// The same, and Enter on "Imprimir" prints the DANFE: once its preview is closed, the cashier is
// free as after any print, in the product field, and the next code typed reaches it (it is not
// lost, nor does Enter print the DANFE again).
TEST_F(SaleOnScreen, AfterAFailedPrintEnterOnImprimirPrintsAndFreesTheCashier)
{
    ASSERT_NO_FATAL_FAILURE(authorisedWithAFailedDownload());

    cashier.then(closeThePreview());
    ASSERT_TRUE(keyboard.press(Keyboard::Return));
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }, 15000)) << "Enter on \"Imprimir\" printed nothing";
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_EQ(w->eDisplay->text().toStdString(), "CAIXA LIVRE");
    EXPECT_TRUE(keyboardIn(w->eCodigo));
    for (const char digit : std::string("1001"))
        ASSERT_TRUE(keyboard.press(static_cast<std::uint8_t>(digit)));
    EXPECT_TRUE(waitUntil([&] { return w->eCodigo->text() == QStringLiteral("1001"); }))
        << w->eCodigo->text().toStdString();
    EXPECT_EQ(sim.documents().size(), 1u);
}

namespace
{

// The sale window as the program shows it after the login, on a till whose display runs no
// window manager.
class SaleShownByTheProgram : public SaleOnScreen
{
protected:
    void showWindow() override { app::showSaleWindow(*w); }

    // Whether the grid shows the column titled `title` whole, within its visible width.
    static bool showsWhole(const app::TDBGrid &grid, const QString &title)
    {
        for (int i = 0; i < static_cast<int>(grid.columns().size()); ++i)
            if (grid.columns()[i].title == title) {
                const int left = grid.columnViewportPosition(i);
                return !grid.isColumnHidden(i) && left >= 0 &&
                       left + grid.columnWidth(i) <= grid.viewport()->width();
            }
        return false;
    }
};

} // namespace

// Nothing maximises the window but the program: it takes the screen's free area, and its grids
// show the columns the cashier reads.
TEST_F(SaleShownByTheProgram, TheSaleWindowFillsTheScreen)
{
    EXPECT_EQ(w->frameGeometry(), w->screen()->availableGeometry());
    for (const char *title : {"Descrição", "Quant.", "Preço", "Total Item"})
        EXPECT_TRUE(showsWhole(*w->DBGrid1, QString::fromUtf8(title))) << title;

    key(Qt::Key_F2);
    ASSERT_EQ(w->pPrincipal->currentIndex(), app::TFormPrincipal::pgPedidos);
    ASSERT_GT(w->GridPedidosItens->model()->rowCount(), 0);
    QApplication::processEvents();
    for (const char *title : {"Cliente", "Valor"})
        EXPECT_TRUE(showsWhole(*w->GridPedidos, QString::fromUtf8(title))) << title;
    for (const char *title : {"Descrição", "Quantidade", "P. Unitário", "Total"})
        EXPECT_TRUE(showsWhole(*w->GridPedidosItens, QString::fromUtf8(title))) << title;
}

namespace
{

// One road through the close of a sale of 10,00: what the customer pays, the answer to
// "Confirma a Emissão da NFC-e?" and how the cashier leaves the receipt's preview.
struct CloseRoad {
    const char *name;
    const char *paid;
    bool emitted;
    bool previewByPrint; // its print button and Enter in the print dialog, else Esc
};

void PrintTo(const CloseRoad &road, std::ostream *out)
{
    *out << road.name;
}

class SaleCloseOnScreen : public SaleOnScreen, public testing::WithParamInterface<CloseRoad>
{
};

} // namespace

// Whatever road the close of the sale takes, when its last box, question, dialog or preview
// closes, the sale window has the keyboard again: the X server gives it the keys, and its field
// takes them. The keys here go through the X server, as the cashier's do.
TEST_P(SaleCloseOnScreen, TheSaleWindowHasTheKeyboardAfterTheClose)
{
    const CloseRoad road = GetParam();
    coveredInCash(road.paid);
    if (std::string(road.paid) != "10,00")
        cashier.then(typeOnBox("Valor do troco: ", Keyboard::Return));
    cashier.then(
        typeOnBox("Confirma a Emissão da NFC-e?", road.emitted ? Keyboard::Return : Keyboard::Escape));
    if (road.emitted) {
        const auto isPreview = [](QWidget &modal) {
            auto *preview = modal.findChild<QPrintPreviewWidget *>();
            return preview && preview->pageCount() > 0;
        };
        if (road.previewByPrint) {
            cashier.then([&](QWidget &modal) {
                if (!isPreview(modal) || !modal.windowHandle() || !modal.windowHandle()->isExposed())
                    return false;
                for (QAction *action : modal.findChildren<QAction *>())
                    if (action->objectName() == QLatin1String("printAction") ||
                        action->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Imprimir"))) {
                        // The receipt printed before the preview is not asked about again.
                        std::filesystem::remove(m_folder / "recibo.pdf");
                        // Its dialog runs a loop of its own: the steps go on from there.
                        QTimer::singleShot(0, action, &QAction::trigger);
                        return true;
                    }
                ADD_FAILURE() << "the preview has no print button";
                return true;
            });
            // Enter in the print dialog prints on the printer it offers.
            cashier.then(typeOn([&](QWidget &modal) { return !isPreview(modal); }, Keyboard::Return));
        } else {
            cashier.then(typeOn(isPreview, Keyboard::Escape));
        }
    }
    enter();
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }, 15000))
        << "a window of the close never had the keyboard";

    EXPECT_EQ(w->FStatus, road.emitted ? app::ssLivre : app::ssRecebendo);
    EXPECT_TRUE(keyboardIn(road.emitted ? static_cast<QWidget *>(w->eCodigo) : w->ePagamento));
    if (road.emitted) {
        for (const char digit : std::string("1001"))
            ASSERT_TRUE(keyboard.press(static_cast<std::uint8_t>(digit)));
        EXPECT_TRUE(waitUntil([&] { return w->eCodigo->text() == QStringLiteral("1001"); }))
            << w->eCodigo->text().toStdString();
    } else {
        // F4 reaches the window and asks whether to cancel the sale; an Enter typed out of habit
        // keeps it, and the keyboard comes back to the page.
        cashier.then(typeOnBox("Confirma o cancelamento da venda?", Keyboard::Return));
        ASSERT_TRUE(keyboard.press(Keyboard::F4));
        EXPECT_TRUE(waitUntil([&] { return cashier.done(); })) << "F4 went nowhere";
        EXPECT_EQ(w->FStatus, app::ssRecebendo);
        EXPECT_EQ(w->tbPagamentos.RecordCount(), 1);
        EXPECT_TRUE(keyboardIn(w->ePagamento));
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, SaleCloseOnScreen,
                         testing::Values(CloseRoad{"ChangePreviewEsc", "50,00", true, false},
                                         CloseRoad{"ChangePreviewPrint", "50,00", true, true},
                                         CloseRoad{"ChangeNotEmitted", "50,00", false, false},
                                         CloseRoad{"ExactPreviewEsc", "10,00", true, false},
                                         CloseRoad{"ExactPreviewPrint", "10,00", true, true},
                                         CloseRoad{"ExactNotEmitted", "10,00", false, false}),
                         [](const testing::TestParamInfo<CloseRoad> &info) {
                             return std::string(info.param.name);
                         });

namespace
{

// The sale window after starts that find interrupted sales in the journal.
class InterruptedSalesOnScreen : public SaleOnScreen
{
protected:
    // A sale of `items` products, the first the coffee the cashier keys in (1001), the others
    // with names as long as a shop's catalogue gives them.
    static std::vector<dataplatform::TDFeProduct> goods(int items)
    {
        static const char *const kinds[] = {"BISCOITO RECHEADO SABOR CHOCOLATE PACOTE 140G",
                                            "DETERGENTE LÍQUIDO NEUTRO BIODEGRADÁVEL 500ML",
                                            "ARROZ BRANCO LONGO FINO TIPO 1 PACOTE 5KG",
                                            "ÓLEO DE SOJA REFINADO TIPO 1 GARRAFA PET 900ML",
                                            "SABONETE EM BARRA ERVA-DOCE HIDRATANTE 90G"};
        std::vector<dataplatform::TDFeProduct> out;
        for (int i = 0; i < items; ++i) {
            dataplatform::TDFeProduct p;
            p.FId = i == 0 ? 1001 : 3000 + i;
            p.FName = i == 0 ? "CAFÉ TORRADO E MOÍDO 500G" : std::string(kinds[i % 5]) + " " + std::to_string(p.FId);
            p.FNCM = "09012100";
            p.FCFOP = "5102";
            p.FUnity = "UN";
            p.FAmmount = 1 + i % 3;
            p.FPrice = 18.9;
            out.push_back(std::move(p));
        }
        return out;
    }

    // What a run that ended left of a sale in the journal: the record of its job, written as the
    // program writes it before the job leaves (the sale's mark in its observation). With
    // `authorised`, the job reached the service and its NFC-e was authorised.
    void leftByAnEndedRun(std::int32_t number, int items, platform::TDateTime sent, bool authorised,
                          app::UsedNumbers::Stored state = app::UsedNumbers::Stored::Sending)
    {
        const std::vector<dataplatform::TDFeProduct> products = goods(items);
        dataplatform::TPaymentForm cash;
        cash.FPayment = fiscal::fpDinheiro;
        cash.FInt = fiscal::tiPagNaoIntegrado;
        for (const dataplatform::TDFeProduct &p : products)
            cash.FValue = app::addAmounts(cash.FValue, app::multiplyAmount(p.FPrice, p.FAmmount));
        app::UsedNumbers::PendingJob job;
        job.run = "00112233445566778899aabbccddeeff"; // no lock holds it: the run ended
        job.sale = app::newSaleMark();
        job.cnpj = fiscal::FisUtil::OnlyNumber(w->FEmitente->FCorporateCode);
        job.number = number;
        job.attempts = {sent};
        job.store = "lojanova";
        job.state = state;
        if (state == app::UsedNumbers::Stored::GivenUp)
            job.givenUpAt = sent;
        const dataplatform::TDFeCustomer nobody;
        const dataplatform::TDFeParam param = dm->ParametroDFe(number, *w->FEmitente, &nobody, products, {cash},
                                                               app::observationWithMark("", job.sale));
        job.param = param.ToJson();
        app::UsedNumbers(usedNumbersPath()).addPending(job);
        if (authorised) {
            ASSERT_EQ(dm->EnviarDFe(param).FStat, 100);
        }
    }

    // The box stands whole on a 1024×768 screen, its buttons included: it is no larger than that
    // screen, and each button lies within it. Measured here, on a screen 1366 wide: Qt wraps a
    // box's text at 500 px on both screens and lets a box grow to min(width − 480, 1000) = 886 px
    // here against the whole 1024 there, so a box is never shorter here than there.
    static void expectFitsA1024x768Screen(const QMessageBox &box)
    {
        const QRect frame = box.frameGeometry();
        const std::string text = box.text().left(80).toStdString();
        EXPECT_LE(frame.width(), 1024) << text;
        EXPECT_LE(frame.height(), 768) << text;
        EXPECT_TRUE(kScreen.contains(frame)) << text;
        int buttons = 0;
        for (const QAbstractButton *button : box.findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            ++buttons;
            const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(frame.contains(at)) << button->text().toStdString() << " of \"" << text << "\" at " << at.y()
                                            << " in a box " << frame.height() << " px high";
        }
        EXPECT_GT(buttons, 0) << text;
    }

    // The products after the first of goods(items) in the sale on the screen as the product field
    // adds them, after the coffee keyed in: a sale of that many items, shorter to type. What the
    // cashier pays to cover it, exactly.
    std::string keyedInAfterTheCoffee(int items)
    {
        platform::Currency total = app::toCurrency(w->FValorVenda);
        const std::vector<dataplatform::TDFeProduct> products = goods(items);
        for (std::size_t i = 1; i < products.size(); ++i) {
            const dataplatform::TDFeProduct &p = products[i];
            const platform::Currency price = app::toCurrency(p.FPrice);
            const platform::Currency item = app::multiplyCurrency(price, p.FAmmount);
            w->tbVenda.Append();
            w->tbVenda.FieldByName("Item").SetAsInteger(w->tbVenda.RecordCount() + 1);
            w->tbVenda.FieldByName("Codigo").SetAsInteger(p.FId);
            w->tbVenda.FieldByName("Descricao").SetAsString(p.FName);
            w->tbVenda.FieldByName("Unidade").SetAsString(p.FUnity);
            w->tbVenda.FieldByName("Quantidade").SetAsInteger(p.FAmmount);
            w->tbVenda.FieldByName("Preco").SetAsCurrency(price);
            w->tbVenda.FieldByName("TotalItem").SetAsCurrency(item);
            w->tbVenda.FieldByName("NCM").SetAsString(p.FNCM);
            w->tbVenda.FieldByName("CFOP").SetAsInteger(5102);
            w->tbVenda.FieldByName("CST").SetAsString("00");
            w->tbVenda.Post();
            total = app::addCurrency(total, item);
        }
        w->FValorVenda = total.toDouble();
        w->FSaldo = w->FValorVenda;
        w->eTotalCupom->setText(QString::fromStdString(app::formatAmount(w->FValorVenda)));
        return app::formatAmount(w->FValorVenda, "0.00");
    }

    // The issuer's records in the journal.
    std::vector<app::UsedNumbers::PendingJob> records() const
    {
        return app::UsedNumbers(usedNumbersPath())
            .read()
            .records(fiscal::FisUtil::OnlyNumber(w->FEmitente->FCorporateCode));
    }

    static bool isPreview(QWidget &modal)
    {
        auto *preview = modal.findChild<QPrintPreviewWidget *>();
        return preview && preview->pageCount() > 0;
    }

    // typeOnBox, once the box is measured.
    ModalCashier::Step typeOnFittingBox(const char *text, std::uint32_t keysym, QString *shown = nullptr)
    {
        const QString start = QString::fromUtf8(text);
        auto measured = std::make_shared<bool>(false);
        return typeOn(
            [start, measured, shown](QWidget &modal) {
                QMessageBox *box = ModalCashier::shownBox(modal, start);
                if (box && !*measured) {
                    *measured = true;
                    expectFitsA1024x768Screen(*box);
                    if (shown)
                        *shown = box->text();
                }
                return box != nullptr;
            },
            keysym);
    }
};

} // namespace

// A hundred sales that ended runs left in the journal: four of them authorised (closed at the
// start), four given up by the cashier and authorised after all (watched), the newest authorised
// and then cancelled (its goods come back on the screen, told at the greatest length), the rest in
// doubt. The start tells them in one box, whose list of closed sales names those past its
// paragraphs a line each, asks whose each NFC-e of a sale given up is, and offers each closed
// sale's DANFE: every box fits a 1024×768 screen with its buttons. Then the band over the goods
// put back says that the sale is open.
TEST_F(InterruptedSalesOnScreen, TheStartsBoxesFitA1024x768ScreenWhateverTheJournalHolds)
{
    using Stored = app::UsedNumbers::Stored;
    const platform::TDateTime now = platform::now();
    for (std::int32_t n = 457; n < 557; ++n) {
        const bool closed = n < 461, watched = n >= 461 && n < 465;
        ASSERT_NO_FATAL_FAILURE(leftByAnEndedRun(n, 8, now - (557 - n) / 86400.0, closed || watched || n == 556,
                                                 watched ? Stored::GivenUp : Stored::Sending));
    }
    sim.cancelDocument(556);
    QString box;
    cashier.then(typeOnFittingBox("A NFC-e 460 ", Keyboard::Return, &box));
    std::vector<QString> asked(4);
    for (QString &question : asked)
        cashier.then(typeOnFittingBox("A NFC-e 46", Keyboard::Escape, &question));
    for (int print = 0; print < 4; ++print)
        cashier.then(typeOnFittingBox("Imprimir o DANFE da NFC-e ", Keyboard::Escape));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }, 20000));
    // The box told every kind of sale the start tells of.
    for (const char *told : {"Outra venda interrompida também foi encerrada com a sua NFC-e, autorizada:\nNFC-e 457 ",
                             "foi autorizada e depois cancelada", "Há mais 91 vendas interrompidas"})
        EXPECT_TRUE(box.contains(QString::fromUtf8(told))) << told << " in:\n" << box.toStdString();
    // Each NFC-e of a sale given up is asked about, the newest first.
    for (std::size_t i = 0; i < asked.size(); ++i)
        EXPECT_TRUE(asked[i].startsWith(QString::fromUtf8("A NFC-e %1 ").arg(464 - static_cast<int>(i))) &&
                    asked[i].contains(QString::fromUtf8("O cliente levou as mercadorias dessa venda")))
            << asked[i].toStdString();

    // The newest sale's goods are on the screen as an open sale, and the band the cashier reads
    // says so: the screen shows the band as it now stands.
    EXPECT_EQ(w->tbVenda.RecordCount(), 8);
    EXPECT_EQ(w->FStatus, app::ssVenda);
    EXPECT_EQ(w->eDisplay->text(), QStringLiteral("VENDA EM ABERTO"));
    const QRect band(w->eDisplay->mapToGlobal(QPoint(0, 0)), w->eDisplay->size());
    EXPECT_TRUE(waitUntil([&] {
        return differentShare(grabScreen(band), w->eDisplay->grab().toImage().convertToFormat(QImage::Format_RGB32)) <
               0.01;
    })) << "the band on the screen is not the band's text";
}

namespace
{

class QuestionOnScreen : public InterruptedSalesOnScreen, public testing::WithParamInterface<std::uint32_t>
{
};

} // namespace

// An interrupted sale of 60 items, closed at the start with its NFC-e 457. The coffee it had is
// rung up again: the question names the NFC-e and fits the screen, and so does the box that
// follows the answer No, whether Enter or Esc gives it. The keyboard is then on the payment page,
// where each next step the box names is done: Enter asks again, F7 lists the NFC-e, F4 cancels
// the sale.
TEST_P(QuestionOnScreen, AfterNoTheKeyboardIsWhereTheNextStepIsDone)
{
    const std::uint32_t no = GetParam();
    ASSERT_NO_FATAL_FAILURE(leftByAnEndedRun(457, 60, platform::now(), true));
    cashier.then(typeOnFittingBox("A NFC-e 457 (", Keyboard::Return));
    cashier.then(typeOnFittingBox("Imprimir o DANFE da NFC-e 457 agora?", Keyboard::Escape));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(waitUntil([&] { return cashier.done(); }, 15000));
    ASSERT_EQ(w->FStatus, app::ssLivre);
    ASSERT_TRUE(keyboardIn(w->eCodigo));

    coveredInCash();
    const char *question = "Esta venda tem produtos em comum com uma venda interrompida, a NFC-e 457 (";
    const char *notEmitted = "Esta venda não foi emitida.";
    cashier.then(typeOnBox("Confirma a Emissão da NFC-e?", Keyboard::Return));
    cashier.then(typeOnFittingBox(question, no));
    cashier.then(typeOnFittingBox(notEmitted, Keyboard::Return));
    enter();
    ASSERT_TRUE(waitUntil([&] { return cashier.done(); }));
    EXPECT_EQ(w->FStatus, app::ssRecebendo);
    EXPECT_EQ(w->pPrincipal->currentIndex(), app::TFormPrincipal::pgPagamento);
    EXPECT_TRUE(keyboardIn(w->eValor));

    // Enter: the question again, for a cashier who finds it is another purchase.
    cashier.then(typeOnBox(question, no));
    cashier.then(typeOnBox(notEmitted, Keyboard::Return));
    ASSERT_TRUE(keyboard.press(Keyboard::Return));
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); })) << "Enter asked nothing";
    EXPECT_TRUE(keyboardIn(w->eValor));

    // F7: the list, with the NFC-e the box names, and the keyboard; Esc leaves it.
    bool listed = false;
    cashier.then(typeOn(
        [&](QWidget &modal) {
            if (!dynamic_cast<app::TFormNFCe *>(&modal))
                return false;
            platform::MemTable &nfce = dm->tbNFCe;
            for (nfce.First(); !nfce.Eof(); nfce.Next())
                listed = listed || nfce.FieldByName("Numero").AsInteger() == 457;
            return true;
        },
        Keyboard::Escape));
    ASSERT_TRUE(keyboard.press(Keyboard::F7));
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); })) << "F7 opened nothing";
    EXPECT_TRUE(listed);
    EXPECT_TRUE(keyboardIn(w->eValor));

    // F4: the sale is cancelled, and nothing was sent for it.
    cashier.then(ModalCashier::answer(QStringLiteral("Confirma o cancelamento da venda?"), QMessageBox::Yes));
    ASSERT_TRUE(keyboard.press(Keyboard::F4));
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); })) << "F4 asked nothing";
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_TRUE(keyboardIn(w->eCodigo));
    EXPECT_EQ(sim.documents().size(), 1u);
}

// A sale of 60 items given up a moment ago, whose NFC-e 457 the service authorised after all. The
// start asks whose 457 is; the next sale, 60 items with products of it, asks whether it is that
// purchase, and then whose 457 is again. Each question fits the screen, and Enter or Esc answers No
// to each: 457 is left to be cancelled in F7, and the sale goes out with a number of its own.
TEST_P(QuestionOnScreen, EnterAndEscAnswerNoToTheQuestionsOfASaleGivenUp)
{
    const std::uint32_t no = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        leftByAnEndedRun(457, 60, platform::now(), true, app::UsedNumbers::Stored::GivenUp));
    QString whose;
    cashier.then(typeOnFittingBox("A NFC-e 457 (", no, &whose));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(waitUntil([&] { return cashier.done(); }, 15000));
    EXPECT_TRUE(whose.contains(QString::fromUtf8("O cliente levou as mercadorias dessa venda")))
        << whose.toStdString();
    EXPECT_EQ(w->FStatus, app::ssLivre);
    ASSERT_TRUE(keyboardIn(w->eCodigo));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_TRUE(records()[0].toCancel) << "the answer was not No";
    EXPECT_EQ(records()[0].state, app::UsedNumbers::Stored::GivenUp);

    ASSERT_NO_FATAL_FAILURE(coffeeKeyedIn());
    const std::string total = keyedInAfterTheCoffee(60);
    ASSERT_NO_FATAL_FAILURE(paidInCash(total));
    QString same;
    cashier.then(typeOnBox("Confirma a Emissão da NFC-e?", Keyboard::Return));
    cashier.then(
        typeOnFittingBox("Esta venda tem produtos em comum com uma venda cancelada no caixa em ", no, &same));
    // Not that purchase: whose 457 is, then, is asked again.
    QString whoseAgain;
    cashier.then(typeOnFittingBox("A NFC-e 457 (", no, &whoseAgain));
    cashier.then(typeOnFittingBox("A NFC-e 457 continua válida e não é desta venda", Keyboard::Return));
    cashier.then(typeOn(isPreview, Keyboard::Escape));
    enter();
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }, 20000))
        << "a box of the close never had the keyboard";
    EXPECT_TRUE(same.contains(QString::fromUtf8("Esta venda é aquela compra?"))) << same.toStdString();
    EXPECT_TRUE(whoseAgain.contains(QString::fromUtf8("O cliente levou as mercadorias dessa venda")))
        << whoseAgain.toStdString();
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_TRUE(keyboardIn(w->eCodigo));
    // 457 and the sale's own NFC-e; 457 still to be cancelled.
    EXPECT_EQ(sim.documents().size(), 2u);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_TRUE(records()[0].toCancel);
}

INSTANTIATE_TEST_SUITE_P(Answers, QuestionOnScreen, testing::Values(Keyboard::Return, Keyboard::Escape),
                         [](const testing::TestParamInfo<std::uint32_t> &info) {
                             return std::string(info.param == Keyboard::Return ? "Enter" : "Esc");
                         });

// Goods put back after a day in which a hundred sales with their products went out at the other
// programs of the folder: the box names the first that went out after the cut (the purchase rung
// up again comes soonest) and how many more, and fits a 1024×768 screen with its button.
TEST_F(InterruptedSalesOnScreen, GoodsPutBackNameTheFirstSalesThatWentOutSinceAndHowManyMore)
{
    const platform::TDateTime cut = platform::now() - 2.0 / 24;
    ASSERT_NO_FATAL_FAILURE(leftByAnEndedRun(457, 60, cut, false, app::UsedNumbers::Stored::Open));
    app::UsedNumbers journal(usedNumbersPath());
    const std::string cnpj = fiscal::FisUtil::OnlyNumber(w->FEmitente->FCorporateCode);
    for (std::int32_t n = 458; n < 558; ++n) {
        app::UsedNumbers::Deferred change{cnpj, {}, std::nullopt, {}, 0, 0};
        change.wentOut =
            app::UsedNumbers::WentOut{n, 1000 + n, {1001, 9000 + n}, cut + (n - 457) / 1440.0, 0};
        journal.apply(change);
    }
    ASSERT_EQ(journal.read().wentOut(cnpj).size(), 100u);
    QString box;
    cashier.then(
        typeOnFittingBox("Os produtos da venda interrompida da NFC-e 457 (", Keyboard::Return, &box));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }, 15000));
    const QRegularExpression named(QString::fromUtf8(
        "\nDepois que ela foi interrompida, saíram vendas com produtos dela, neste caixa ou em outro "
        "programa desta pasta: NFC-e 458 \\(R\\$ 14,58; enviada em [^)]*\\), NFC-e 459 \\([^)]*\\), "
        "NFC-e 460 \\([^)]*\\), NFC-e 461 \\([^)]*\\), NFC-e 462 \\([^)]*\\) e mais 95 vendas, na lista "
        "de NFC-e \\(F7\\)\\. Se uma delas for esta mesma compra, cancele esta venda \\(F4\\) em vez de "
        "emiti-la\\.$"));
    EXPECT_TRUE(named.match(box).hasMatch()) << box.toStdString();
    EXPECT_EQ(w->tbVenda.RecordCount(), 60);
    EXPECT_EQ(w->FStatus, app::ssVenda);
}

// A sale of 60 items given up a moment ago, whose NFC-e the list cannot show: the start says it
// could not be looked up, and the next sale, 60 items with products of it, goes out told that 457
// may still be authorised. Both boxes fit the screen with their button.
TEST_F(InterruptedSalesOnScreen, ASaleWithProductsOfASaleGivenUpInDoubtIsToldInABoxThatFits)
{
    ASSERT_NO_FATAL_FAILURE(
        leftByAnEndedRun(457, 60, platform::now(), false, app::UsedNumbers::Stored::GivenUp));
    sim.force(
        {{"service", "dfe"},
         {"match", "nfce/ListXML"},
         {"status", 503},
         {"json",
          {{"stat", 503}, {"motive", "Serviço de consulta de documentos temporariamente indisponível"}}},
         {"times", 200}});
    cashier.then(typeOnFittingBox("Não foi possível consultar a NFC-e 457, de uma venda cancelada no caixa: ",
                                  Keyboard::Return));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(waitUntil([&] { return cashier.done(); }, 15000));
    ASSERT_TRUE(keyboardIn(w->eCodigo));

    ASSERT_NO_FATAL_FAILURE(coffeeKeyedIn());
    const std::string total = keyedInAfterTheCoffee(60);
    ASSERT_NO_FATAL_FAILURE(paidInCash(total));
    QString told;
    cashier.then(typeOnBox("Confirma a Emissão da NFC-e?", Keyboard::Return));
    cashier.then(typeOnFittingBox("Esta venda tem produtos em comum com uma venda cancelada no caixa em ",
                                  Keyboard::Return, &told));
    cashier.then(typeOn(isPreview, Keyboard::Escape));
    enter();
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }, 20000))
        << "a box of the close never had the keyboard";
    EXPECT_TRUE(told.contains(
        QString::fromUtf8("cuja NFC-e ainda pode ser autorizada (não foi possível consultá-la: ")))
        << told.toStdString();
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_TRUE(keyboardIn(w->eCodigo));
    EXPECT_EQ(sim.documents().size(), 1u);
    EXPECT_EQ(records().size(), 1u);
}

// The start's box at its longest: four sales of runs that ended closed with their NFC-e, ten sales
// given up last month that the list could not show, eighty left in doubt, and the newest, whose
// number went to another sale, put back after a hundred sales with its products went out. Every
// paragraph is there, each as long as it gets, and the box still fits the screen with its button.
TEST_F(InterruptedSalesOnScreen, TheStartsBoxFitsWithEveryParagraphAtItsLongest)
{
    using Stored = app::UsedNumbers::Stored;
    const platform::TDateTime now = platform::now();
    const platform::DateParts today = platform::decodeDate(now);
    // Noon of last month's last day: still watched, and its list is the first the start reads.
    const platform::TDateTime lastMonth = platform::encodeDate(today.year, today.month, 1) - 0.5;
    for (std::int32_t n = 457; n < 467; ++n)
        ASSERT_NO_FATAL_FAILURE(
            leftByAnEndedRun(n, 8, lastMonth + (n - 457) / 1440.0, false, Stored::GivenUp));
    sim.force(
        {{"service", "dfe"},
         {"match", "nfce/ListXML"},
         {"status", 503},
         {"json",
          {{"stat", 503}, {"motive", "Serviço de consulta de documentos temporariamente indisponível"}}}});
    const platform::TDateTime cut = now - 3.0 / 24;
    for (std::int32_t n = 467; n < 551; ++n)
        ASSERT_NO_FATAL_FAILURE(leftByAnEndedRun(n, 8, cut + (n - 551) / 86400.0, n < 471));
    ASSERT_NO_FATAL_FAILURE(leftByAnEndedRun(551, 8, cut, false, Stored::Open));
    app::UsedNumbers journal(usedNumbersPath());
    const std::string cnpj = fiscal::FisUtil::OnlyNumber(w->FEmitente->FCorporateCode);
    for (std::int32_t n = 600; n < 700; ++n) {
        app::UsedNumbers::Deferred change{cnpj, {}, std::nullopt, {}, 0, 0};
        change.wentOut = app::UsedNumbers::WentOut{n, 3780, {1001}, cut + (n - 599) / 1440.0, 0};
        journal.apply(change);
    }
    QString box;
    cashier.then(typeOnFittingBox("A NFC-e 470 ", Keyboard::Return, &box));
    for (int print = 0; print < 4; ++print)
        cashier.then(typeOnFittingBox("Imprimir o DANFE da NFC-e ", Keyboard::Escape));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_TRUE(waitUntil([&] { return cashier.done(); }, 20000));
    for (const char *told :
         {"Outra venda interrompida também foi encerrada com a sua NFC-e, autorizada:\nNFC-e 467 ",
          "Não foi possível consultar as NFC-e 457, 458, 459, 460, 461, 462, 463, 464, 465 e 466, "
          "de vendas canceladas no caixa: ",
          "Os produtos da venda interrompida da NFC-e 551 (", "NFC-e 604 (R$ 37,80; enviada em ",
          "e mais 95 vendas, na lista de NFC-e (F7).", "Há mais 80 vendas interrompidas"})
        EXPECT_TRUE(box.contains(QString::fromUtf8(told))) << told << " in:\n" << box.toStdString();
    EXPECT_EQ(w->FStatus, app::ssVenda);
}
