#include "ExeFolderTest.h"

#include "app/Startup.h"
#include "app/TFormConfig.h"
#include "app/TFormLogin.h"

#include <QLineEdit>
#include <QPushButton>

#include <utility>

using app::TdmPrincipalSettings;

namespace {

struct Attempt {
    std::string user, password;
};

// Plays the cashier: fills the configuration dialog (or cancels it) and makes the given login
// attempts until the window closes; a login with no attempts left is cancelled.
struct Cashier {
    Cashier(std::initializer_list<Attempt> a) : attempts(a) {}
    explicit Cashier(std::vector<Attempt> a) : attempts(std::move(a)) {}
    std::vector<Attempt> attempts;
    bool cancelConfig = false;
    std::string store = "kelvora";
    std::vector<std::string> opened;
    QString userShown;

    int operator()(QDialog &dialog)
    {
        if (auto *config = dynamic_cast<app::TFormConfig *>(&dialog)) {
            opened.push_back("config");
            if (cancelConfig)
                return QDialog::Rejected;
            config->eCD->setText(QString::fromStdString(store));
            config->eHost->setText(QStringLiteral("127.0.0.1:1"));
            config->btOK->click();
            return config->result();
        }
        auto &login = dynamic_cast<app::TFormLogin &>(dialog);
        opened.push_back("login");
        userShown = login.eUsuario->text();
        login.show();
        for (const Attempt &a : attempts) {
            login.eUsuario->setText(QString::fromStdString(a.user));
            login.eSenha->setText(QString::fromStdString(a.password));
            login.btOk->click();
            if (!login.isVisible())
                return login.result();
        }
        login.btCancelar->click();
        return login.result();
    }
};

const std::string kMariaConfig = "; loja 12\r\n"
                                 "[Default]\r\n"
                                 "Store=kelvora\r\n"
                                 "User=MARIA\r\n"
                                 "Password=" +
                                 TdmPrincipalSettings::MD5("segredo") +
                                 "\r\n"
                                 "HostDFe=dfe.local\r\n";

} // namespace

using StartUp = ExeFolderTest;

TEST_F(StartUp, WritesBackTheUserInUpperCaseAndThePasswordHash)
{
    writeConfig(kMariaConfig);
    Cashier cashier{{"maria", "segredo"}};
    FakeConnectionSettings dm;
    EXPECT_TRUE(app::startUp(dm, std::ref(cashier)));
    EXPECT_EQ(cashier.opened, (std::vector<std::string>{"login"}));
    EXPECT_EQ(cashier.userShown, QStringLiteral("MARIA")); // read back in lower case, shown in upper
    EXPECT_EQ(dm.FUser, "MARIA");
    EXPECT_EQ(dm.FPassword, TdmPrincipalSettings::MD5("segredo"));
    EXPECT_TRUE(m_boxes.boxes().empty());
    // Only the two values change; everything else stays as it was.
    EXPECT_EQ(readConfig(), kMariaConfig);

    // A new user typed in lower case is stored in upper case with the hash of the typed password.
    Cashier builtIn{{"gesto", "580"}};
    FakeConnectionSettings again;
    EXPECT_TRUE(app::startUp(again, std::ref(builtIn)));
    EXPECT_EQ(readConfig(), "; loja 12\r\n[Default]\r\nStore=kelvora\r\nUser=GESTO\r\nPassword=" +
                                TdmPrincipalSettings::MD5("580") + "\r\nHostDFe=dfe.local\r\n");
    EXPECT_EQ(TdmPrincipalSettings::MD5("580").size(), 32u);
}

TEST_F(StartUp, WithoutAFileAsksForTheSettingsThenLogsIn)
{
    Cashier cashier{{"GESTO", "580"}};
    FakeConnectionSettings dm;
    EXPECT_TRUE(app::startUp(dm, std::ref(cashier)));
    EXPECT_EQ(cashier.opened, (std::vector<std::string>{"config", "login"}));
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].text,
              "O arquivo de configurações não foi localizado!\rFavor entrar com as configurações na janela a "
              "seguir.");
    EXPECT_EQ(m_boxes.boxes()[0].icon, app::MessageBoxes::Icon::Information);
    // The dialog's file was read again: the store is mapped and the connection was tried.
    EXPECT_EQ(dm.FEnterprise, "lojanova");
    EXPECT_EQ(dm.urls, std::vector<std::string>{"https://127.0.0.1:1/corvale/v2/kelvora"});
    const std::string file = readConfig();
    EXPECT_NE(file.find("User=GESTO\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Password=" + TdmPrincipalSettings::MD5("580")), std::string::npos) << file;
    EXPECT_EQ(file.find("HostDFe"), std::string::npos) << file;
}

TEST_F(StartUp, ACancelledConfigurationLeavesTheRunWithoutSettingsAndCreatesNoFile)
{
    Cashier cashier{{"maria", "segredo"}, {"GESTO", "580"}};
    cashier.cancelConfig = true;
    FakeConnectionSettings dm;
    EXPECT_TRUE(app::startUp(dm, std::ref(cashier)));
    EXPECT_TRUE(dm.urls.empty());
    EXPECT_FALSE(dm.FOnLine);
    EXPECT_EQ(dm.FUser, "GESTO");
    EXPECT_FALSE(configExists()) << "a login never creates the settings file";
    EXPECT_EQ(m_boxes.texts()[1], "Usuário inválido.");
}

TEST_F(StartUp, CancelOrThreeFailuresEndTheProgramWithoutWritingBack)
{
    const std::vector<std::vector<Attempt>> runs = {
        {},                                               // cancelled at once
        {{"maria", "x"}, {"maria", "y"}, {"maria", "z"}}, // three failures
        {{"maria", "x"}, {"", ""}, {"maria", "y"}, {"GESTO", "1"}},
    };
    for (const auto &attempts : runs) {
        writeConfig(kMariaConfig);
        Cashier cashier(attempts);
        FakeConnectionSettings dm;
        EXPECT_FALSE(app::startUp(dm, std::ref(cashier))) << attempts.size();
        EXPECT_EQ(readConfig(), kMariaConfig);
        EXPECT_EQ(dm.FUser, "maria");
    }
}

TEST_F(StartUp, AnUnreadableOrUnwritableFileIsReportedAndTheRunGoesOn)
{
    // A folder where the file should be: it is no settings file (the dialog is asked for), and
    // the dialog's OK cannot replace it, which is said in the error box.
    std::filesystem::create_directory(m_folder / "Config.ini");
    Cashier cashier{{"GESTO", "580"}};
    FakeConnectionSettings dm;
    // The runner clicks OK, the error is shown, the dialog stays open and is then closed.
    EXPECT_TRUE(app::startUp(dm, std::ref(cashier)));
    ASSERT_GE(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[1].icon, app::MessageBoxes::Icon::Error);
    EXPECT_TRUE(dm.urls.empty());
}

TEST_F(StartUp, ASettingsFileThatFailsToReadIsReportedAndTheRunGoesOnWithoutSettings)
{
    std::filesystem::create_symlink("/proc/self/mem", configPath()); // exists, fails when read
    Cashier cashier{{"GESTO", "580"}};
    FakeConnectionSettings dm;
    EXPECT_TRUE(app::startUp(dm, std::ref(cashier)));
    EXPECT_EQ(cashier.opened, (std::vector<std::string>{"login"})) << "the file is there: no dialog";
    EXPECT_TRUE(dm.urls.empty());
    // The read at start-up and the write-back after the login each say what failed.
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    for (const auto &box : m_boxes.boxes()) {
        EXPECT_EQ(box.icon, app::MessageBoxes::Icon::Error);
        EXPECT_NE(box.text.find("Config.ini"), std::string::npos) << box.text;
    }
}
