/*
 * Tests TFormLogin::loginValido and app::startUp against the simulated data service, whose seed
 * users the fixture describes. loginValido answers 0 for a user let in, 1 for a user without
 * point-of-sale privilege, 2 for a wrong password and 3 for an unknown user. The window shows
 * "Usuário sem privilégio.", "Senha inválida." and "Usuário inválido." for 1, 2 and 3. Each test
 * starts from the simulator's seed, with the executable folder pointed at m_dir, whose settings
 * file GetConfig reads. With the data service down, the check falls back to the user and hash in
 * that file.
 */
#include "app/emission/ExecutableFolder.h"
#include "app/ScriptedMessageBoxes.h"
#include "app/Startup.h"
#include "app/TFormLogin.h"
#include "app/TdmPrincipalTables.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using app::TdmPrincipalSettings;
using app::TdmPrincipalTables;
using app::TFormLogin;
using testsupport::PlatformSim;
using testsupport::TempExeDir;

namespace {

// The seed's users: "caixa" (point of sale allowed) and "estoquista" (not allowed), both with
// password "1234", and "joão" with "123456".
class OnlineLogin : public ::testing::Test {
protected:
    // Reset first, so that table changes a previous test made in the shared simulator do not leak
    // in.
    void SetUp() override
    {
        sim().reset();
        app::setExecutableFolder(m_dir.path().string());
    }
    void TearDown() override
    {
        app::setExecutableFolder("");
        sim().reset();
    }
    static const PlatformSim &sim() { return PlatformSim::shared(); }
    std::string readConfig() const
    {
        std::ifstream in(m_dir.configFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Built from the shared simulator; GetConfig in every test here reads the settings file this
    // folder holds.
    TempExeDir m_dir{sim()};
    app::ScriptedMessageBoxes m_boxes;
};

} // namespace

TEST_F(OnlineLogin, ChecksTheUserOnTheDataService)
{
    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    ASSERT_TRUE(dm.Connection.Connected()) << dm.Connection.Message();

    // The password is not trimmed, so " 1234" counts as a wrong password, not an unknown user.
    struct Case {
        const char *user, *password;
        int expected;
    } cases[] = {
        {"CAIXA", "1234", 0},
        {"caixa", "1234", 0},
        {"JOÃO", "123456", 0},     // the field shows capitals; the service keeps "joão"
        {"ESTOQUISTA", "1234", 1}, // not allowed at the point of sale
        {"CAIXA", "12345", 2},
        {"CAIXA", " 1234", 2},
        {"NINGUEM", "1234", 3},
        {"CAIXA/ESTOQUISTA", "1234", 3}, // a "/" stays inside the one route segment
        {"CAIXA 2", "1234", 3},
        {"*", "1234", 3},
    };
    // A fresh window for each case, all on one data module; FOnLine stays true whatever the
    // outcome.
    for (const auto &c : cases) {
        TFormLogin login(dm);
        EXPECT_EQ(login.loginValido(c.user, c.password), c.expected) << c.user << " / " << c.password;
        EXPECT_TRUE(dm.FOnLine);
    }

    // Every lookup went to the users' compare route, one path segment per value.
    sim().clearLog();
    TFormLogin login(dm);
    login.loginValido("A/B C", "x");
    const auto log = sim().requestLog("data");
    ASSERT_EQ(log.size(), 1u);
    // The name is lower-cased and percent-encoded: "A/B C" becomes "a%2Fb%20c", with '/' as %2F
    // and the space as %20, so it stays one segment.
    EXPECT_EQ(log[0]["route"], "compare/suporte/usuario/nome/a%2Fb%20c");
}

// After a failed try the cashier is sent back to the field that was wrong, its text selected so
// that the next try replaces it.
TEST_F(OnlineLogin, AFailureSelectsTheFieldThatWasWrong)
{
    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    struct Case {
        const char *user, *password, *reason;
        bool userWrong;
    } cases[] = {
        {"NINGUEM", "1234", "Usuário inválido.", true},
        {"ESTOQUISTA", "1234", "Usuário sem privilégio.", true},
        {"CAIXA", "12345", "Senha inválida.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        m_boxes.clear();
        TFormLogin login(dm);
        login.show();
        login.activateWindow();
        // Lets the window become active, so that the focus checks below see real focus.
        QApplication::processEvents();
        login.eUsuario->setText(QString::fromUtf8(c.user));
        login.eSenha->setText(QString::fromUtf8(c.password));
        login.eSenha->setFocus();
        login.btOk->click();
        // A first failure shows its reason, then the attempt counter.
        EXPECT_EQ(m_boxes.texts(), (std::vector<std::string>{c.reason, "Tentativa 1 de 3"}));
        QLineEdit *wrong = c.userWrong ? login.eUsuario : login.eSenha;
        EXPECT_EQ(QApplication::focusWidget(), wrong);
        // The whole text is selected, so the next keystroke replaces it.
        EXPECT_EQ(wrong->selectedText(), wrong->text());
    }
}

TEST_F(OnlineLogin, AUserNameOnTwoRowsIsUnknown)
{
    auto users = sim().table("suporte", "usuario");
    auto twin = users[0];
    twin["id"] = 99;
    users.push_back(twin);
    // A second row with the same name under id 99.
    sim().setTable("suporte", "usuario", users);

    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    TFormLogin login(dm);
    // A name on two rows is treated as no match at all.
    EXPECT_EQ(login.loginValido(twin["nome"].get<std::string>(), "1234"), 3);
}

TEST_F(OnlineLogin, ALookupThatFailsAfterAGoodProbeIsAnUnknownUser)
{
    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    ASSERT_TRUE(dm.Connection.Connected());
    TFormLogin login(dm);

    // The lookup gets a 500 with an HTML body after the probe in GetConfig has already succeeded.
    sim().force({{"service", "data"}, {"status", 500}, {"body", "<html>erro</html>"}});
    EXPECT_EQ(login.loginValido("CAIXA", "1234"), 3);
    EXPECT_TRUE(dm.FOnLine);

    // With the service unreachable, the answer is the same.
    sim().serviceDown("data");
    EXPECT_EQ(login.loginValido("CAIXA", "1234"), 3);
    EXPECT_TRUE(dm.FOnLine) << "the mode follows the probe at start-up, not the failed lookup";
}

TEST_F(OnlineLogin, WithTheServiceDownTheCheckIsOfflineAgainstTheFile)
{
    // Stored credentials for the offline check: user CAIXA and the MD5 of "1234".
    m_dir.writeConfig(TempExeDir::with(TempExeDir::with(TempExeDir::configFor(sim()), "User", "CAIXA"),
                                       "Password", TdmPrincipalSettings::MD5("1234")));
    // Taken down before GetConfig, so the start-up probe fails and the run is offline.
    sim().serviceDown("data");
    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    EXPECT_FALSE(dm.Connection.Connected());

    TFormLogin login(dm);
    EXPECT_EQ(login.loginValido("CAIXA", "1234"), 0);
    EXPECT_FALSE(dm.FOnLine);
    EXPECT_EQ(login.loginValido("CAIXA", "4321"), 3); // offline a wrong password is an unknown user
    // Offline, only the stored user can log in.
    EXPECT_EQ(login.loginValido("ESTOQUISTA", "1234"), 3);
}

TEST_F(OnlineLogin, TheBuiltInAccountKeepsTheModeOfTheAttemptBefore)
{
    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    ASSERT_TRUE(dm.Connection.Connected());
    {
        TFormLogin login(dm);
        // The built-in account gets in before any online attempt, and the run stays offline.
        EXPECT_EQ(login.loginValido("GESTO", "580"), 0);
        EXPECT_FALSE(dm.FOnLine) << "at the first attempt the run is offline even with the service up";
    }
    TFormLogin login(dm);
    // A real online lookup, even a failed one, sets FOnLine.
    EXPECT_EQ(login.loginValido("CAIXA", "errada"), 2);
    EXPECT_TRUE(dm.FOnLine);
    EXPECT_EQ(login.loginValido("gesto", "580"), 0);
    EXPECT_TRUE(dm.FOnLine) << "after an online attempt the built-in account runs online";
}

TEST_F(OnlineLogin, StartUpLogsInAndWritesTheUserBack)
{
    TdmPrincipalTables dm;
    int attempts = 0;
    // The dialog callback types two users in turn; the loop stops once a success has hidden the
    // window.
    const bool started = app::startUp(dm, [&](QDialog &dialog) {
        auto &login = dynamic_cast<TFormLogin &>(dialog);
        login.show();
        const std::pair<const char *, const char *> typed[] = {{"estoquista", "1234"}, {"caixa", "1234"}};
        for (const auto &[user, password] : typed) {
            ++attempts;
            login.eUsuario->setText(QString::fromUtf8(user));
            login.eSenha->setText(QString::fromUtf8(password));
            login.btOk->click();
            if (!login.isVisible())
                break;
        }
        return login.result();
    });
    EXPECT_TRUE(started);
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(dm.FOnLine);
    EXPECT_EQ(m_boxes.texts(), (std::vector<std::string>{"Usuário sem privilégio.", "Tentativa 1 de 3"}));
    const std::string file = readConfig();
    // The user typed in lower case is written back as "CAIXA", on a line ending in "\n".
    EXPECT_NE(file.find("User=CAIXA\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Password=817DBB620833CA83C7E023DD08E9D302\n"), std::string::npos) << file;
    EXPECT_NE(file.find("CAFile="), std::string::npos) << "keys the start-up does not own stay";
}
