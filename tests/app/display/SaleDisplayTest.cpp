#include "CashierKeys.h"
#include "DisplayTesting.h"
#include "ExeFolderTest.h"

#include "app/MessageBoxes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QStackedWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using displaytest::differentShare;
using displaytest::grabScreen;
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
        dm = std::make_unique<app::TdmPrincipalServices>();
        ASSERT_TRUE(dm->GetConfig());
        dm->FOnLine = true;
        dm->FUser = "caixa";
        w = std::make_unique<app::TFormPrincipal>(*dm);
        w->setGeometry(kScreen);
        w->show();
        // Without a window manager only the program gives a window the keyboard.
        w->activateWindow();
        ASSERT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == w.get() && w->windowHandle()->isExposed() &&
                   QApplication::focusWidget() == w->eCodigo;
        })) << "the sale window never got the focus";
    }
    void TearDown() override
    {
        w.reset();
        dm.reset();
        ExeFolderTest::TearDown();
    }

    // The sale window has the keyboard again, after a box or another window closed: the keys
    // the cashier types next reach it.
    bool activeAgain()
    {
        return waitUntil([&] { return QApplication::activeWindow() == w.get() && QApplication::focusWidget(); });
    }

    // A coffee at 10,00 keyed in, no customer, and the payment page with the balance in cash:
    // the next Enter asks whether to emit.
    void coveredInCash()
    {
        retype(w->eCodigo, "1001");
        enter();
        enter();
        retype(w->ePreco, "10,00");
        enter();
        ASSERT_EQ(w->FStatus, app::ssVenda);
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
        retype(w->eValor, "10,00");
        ASSERT_TRUE(waitUntil([&] { return cashier.done(); }));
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
