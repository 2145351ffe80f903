#include "CashierKeys.h"
#include "DisplayTesting.h"
#include "ExeFolderTest.h"

#include "app/Startup.h"
#include "app/TFormLogin.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using displaytest::waitUntil;
using testsupport::PlatformSim;
using testsupport::TempExeDir;

class LoginOnScreen : public ExeFolderTest
{
protected:
    // "Config.ini" as the last login left it: the simulator's services and the user CAIXA with
    // the digest of "1234".
    void secondStart()
    {
        const PlatformSim &sim = PlatformSim::shared();
        sim.reset();
        std::string config = "[Default]\r\n";
        for (const auto &[key, value] : TempExeDir::with(TempExeDir::configFor(sim), "User", "CAIXA"))
            config += key + "=" + value + "\r\n";
        writeConfig(config + "Password=" + app::TdmPrincipalSettings::MD5("1234") + "\r\n");
    }
};

// From the second start on, the login opens with the user of the last one: the cashier types the
// name anyway, as always, then Tab, the password and Enter, and is in.
TEST_F(LoginOnScreen, TheStoredUserIsReplacedByTheNameTyped)
{
    secondStart();
    app::TdmPrincipalTables dm;
    QString shown;
    const bool started = app::startUp(dm, [&](QDialog &dialog) {
        auto &login = dynamic_cast<app::TFormLogin &>(dialog);
        QTimer::singleShot(0, &login, [&] {
            const bool ready = waitUntil([&] {
                return QApplication::activeWindow() == &login && QApplication::focusWidget() == login.eUsuario;
            });
            EXPECT_TRUE(ready) << "the login never got the focus";
            shown = login.eUsuario->text();
            if (ready) {
                type("CAIXA");
                key(Qt::Key_Tab, QStringLiteral("\t"));
                type("1234");
                enter();
            }
            if (!waitUntil([&] { return !login.isVisible(); }, 2000))
                login.reject();
        });
        return login.exec();
    });
    EXPECT_EQ(shown, QStringLiteral("CAIXA"));
    EXPECT_TRUE(started) << ::testing::PrintToString(m_boxes.texts());
    EXPECT_EQ(dm.FUser, "CAIXA");
    EXPECT_TRUE(m_boxes.texts().empty()) << ::testing::PrintToString(m_boxes.texts());
}

// After the login the sale window opens with the keyboard in the product field: the cashier's
// first keys are the first product's code.
TEST_F(LoginOnScreen, TheSaleWindowOpensWithTheKeyboard)
{
    secondStart();
    app::TdmPrincipalServices dm;
    ASSERT_TRUE(app::startUp(dm, [](QDialog &dialog) {
        auto &login = dynamic_cast<app::TFormLogin &>(dialog);
        QTimer::singleShot(0, &login, [&] {
            login.eSenha->setText(QStringLiteral("1234"));
            login.btOk->click();
        });
        return login.exec();
    }));
    app::TFormPrincipal sale(dm);
    app::showSaleWindow(sale);
    EXPECT_TRUE(waitUntil([&] {
        return QApplication::activeWindow() == &sale && QApplication::focusWidget() == sale.eCodigo;
    })) << "active: " << QApplication::activeWindow() << ", focus: " << QApplication::focusWidget();
}
