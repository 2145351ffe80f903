/*
 * Tests TFormLogin offline on a FakeConnectionSettings module that reports no connection, so
 * FOnLine stays false and the check runs against the module's FUser and FPassword hash. The
 * built-in account GESTO/580 is accepted with or without stored credentials. btOkClick warns about
 * an empty field without counting an attempt. Each counted failure shows its reason and "Tentativa
 * n de 3", and the third closes the window rejected. The keyboard tests drive the window through
 * the key helpers and check where focus and selection land after a failure.
 */
#include "CashierKeys.h"
#include "ExeFolderTest.h"

#include "app/TFormLogin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using app::TdmPrincipalSettings;
using app::TFormLogin;

namespace {

// The hash form in which FPassword holds the stored password.
const std::string kMariaHash = TdmPrincipalSettings::MD5("segredo");

// Sets both fields directly, with no key events; the one-argument type used further down acts on
// whichever widget has focus.
void type(TFormLogin &login, const std::string &user, const std::string &password)
{
    login.eUsuario->setText(QString::fromStdString(user));
    login.eSenha->setText(QString::fromStdString(password));
}

} // namespace

using Login = ExeFolderTest;

TEST_F(Login, OfflineChecksTheStoredUserAndHash)
{
    struct Case {
        const char *user, *password;
        int expected;
    } cases[] = {
        {"maria", "segredo", 0},
        {"MARIA", "segredo", 0}, // the stored user is compared without regard to
                                 // case
        {"MaRiA", "segredo", 0},
        {"maria", "SEGREDO", 3}, // the hash is not: a wrong password offline is an
                                 // unknown user
        {"maria", "errada", 3},
        {"joao", "segredo", 3},
        {"maria ", "segredo", 3},
        {"GESTO", "580", 0}, // the built-in account, compared as plain text
        {"gesto", "580", 0},
        {"GESTO", "0580", 3},
    };
    // A fresh module and window for each case, so earlier failures never add up.
    for (const auto &c : cases) {
        FakeConnectionSettings dm;
        dm.FUser = "maria";
        dm.FPassword = kMariaHash;
        TFormLogin login(dm);
        EXPECT_EQ(login.loginValido(c.user, c.password), c.expected) << c.user << " / " << c.password;
        EXPECT_FALSE(dm.FOnLine);
    }
}

TEST_F(Login, WithoutStoredCredentialsOnlyTheBuiltInAccountGetsIn)
{
    FakeConnectionSettings dm; // no settings file, never logged in
    TFormLogin login(dm);
    // Empty fields reach loginValido here; only btOkClick rejects them before the check.
    EXPECT_EQ(login.loginValido("", ""), 3);
    EXPECT_EQ(login.loginValido("QUALQUER", "x"), 3);
    EXPECT_EQ(login.loginValido("GESTO", "580"), 0);
}

TEST_F(Login, EmptyFieldsAreNoAttempt)
{
    FakeConnectionSettings dm;
    TFormLogin login(dm);
    // Each of these warns and returns without counting an attempt.
    type(login, "", "x");
    login.btOkClick();
    type(login, "MARIA", "");
    login.btOkClick();
    // With both fields empty, the user field is reported first.
    type(login, "", "");
    login.btOkClick();
    EXPECT_EQ(m_boxes.texts(), (std::vector<std::string>{"O campo \"Usuário\" deve ser preenchido!",
                                                         "O campo \"Senha\" deve ser preenchido!",
                                                         "O campo \"Usuário\" deve ser preenchido!"}));
    for (const auto &box : m_boxes.boxes())
        EXPECT_EQ(box.caption, "Aviso...");
    EXPECT_EQ(login.tentativas, 0);
    // The window was never shown or closed, so the result keeps its default.
    EXPECT_EQ(login.result(), QDialog::Rejected); // still open: nothing closed it
    EXPECT_FALSE(login.isVisible());
}

TEST_F(Login, ThreeFailuresCloseTheWindowWithTheirTexts)
{
    FakeConnectionSettings dm;
    dm.FUser = "maria";
    dm.FPassword = kMariaHash;
    TFormLogin login(dm);
    login.show();
    bool closed = false;
    // Records that the window closed, and checks that it closed rejected.
    QObject::connect(&login, &QDialog::finished, [&](int result) {
        closed = true;
        EXPECT_EQ(result, QDialog::Rejected);
    });

    type(login, "maria", "errada");
    login.btOkClick();
    type(login, "joao", "segredo");
    login.btOkClick();
    // Two counted failures leave the window open.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(login.isVisible());
    type(login, "maria", "");
    login.btOkClick(); // not counted
    type(login, "x", "y");
    // The third counted failure closes the window, and its closing text takes the place of
    // "Tentativa 3 de 3".
    login.btOkClick();

    EXPECT_TRUE(closed);
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(login.tentativas, 3);
    EXPECT_EQ(m_boxes.texts(),
              (std::vector<std::string>{"Usuário inválido.", "Tentativa 1 de 3", "Usuário inválido.",
                                        "Tentativa 2 de 3", "O campo \"Senha\" deve ser preenchido!",
                                        "Usuário inválido.",
                                        "3 tentativa de acesso ao sistema.\rA aplicação será fechada!"}));
}

TEST_F(Login, ASuccessClosesWithOkAfterEarlierFailures)
{
    FakeConnectionSettings dm;
    dm.FUser = "maria";
    dm.FPassword = kMariaHash;
    TFormLogin login(dm);
    login.show();
    type(login, "maria", "errada");
    // Goes through the button's click signal rather than calling btOkClick.
    login.btOk->click(); // through the button, as the cashier does
    type(login, "maria", "segredo");
    login.btOk->click();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(m_boxes.texts(), (std::vector<std::string>{"Usuário inválido.", "Tentativa 1 de 3"}));
}

TEST_F(Login, TheUserFieldShowsUpperCaseAndEnterSelectsThePassword)
{
    FakeConnectionSettings dm;
    TFormLogin login(dm);
    // Upper-casing also applies to text set by code, accented letters included: "joão" shows as
    // "JOÃO".
    login.eUsuario->setText(QStringLiteral("joão da silva"));
    EXPECT_EQ(login.eUsuario->text(), QStringLiteral("JOÃO DA SILVA"));
    EXPECT_EQ(login.eSenha->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login.windowTitle(), QStringLiteral("Kelvora PDV - Login"));
    EXPECT_TRUE(login.btOk->isDefault());

    login.eSenha->setText(QStringLiteral("abc"));
    // Deselected first, so any selection after Enter can only come from Enter.
    login.eSenha->deselect();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter in the user field moves focus to the password and selects its text.
    QApplication::sendEvent(login.eUsuario, &enter);
    EXPECT_EQ(login.eSenha->selectedText(), QStringLiteral("abc"));
}

// Offline a wrong user and a wrong password both read "Usuário inválido.": the stored user tells
// which of the two fields the cashier is sent back to.
TEST_F(Login, OfflineAnotherUserIsSentBackToTheUserField)
{
    FakeConnectionSettings dm;
    dm.FUser = "maria";
    dm.FPassword = kMariaHash;
    TFormLogin login(dm);
    login.show();
    login.activateWindow();
    QApplication::processEvents();
    login.eUsuario->setText(QStringLiteral("JOSE"));
    login.eSenha->setText(QStringLiteral("segredo"));
    login.eSenha->setFocus();
    // Enter from the password field runs the OK check.
    enter();
    EXPECT_EQ(m_boxes.texts(), (std::vector<std::string>{"Usuário inválido.", "Tentativa 1 de 3"}));
    // JOSE is not the stored user, so focus goes back to the user field.
    EXPECT_EQ(QApplication::focusWidget(), login.eUsuario);
    type("MARIA");
    EXPECT_EQ(login.eUsuario->text(), QStringLiteral("MARIA"));
    // Tab moves focus from the user field to the password field.
    key(Qt::Key_Tab, QStringLiteral("\t"));
    type("segredo");
    EXPECT_EQ(login.eSenha->text(), QStringLiteral("segredo"));
    enter();
    EXPECT_EQ(login.result(), QDialog::Accepted);
}

TEST_F(Login, AWrongPasswordIsReplacedByTheNextOneTyped)
{
    // Keyed as the cashier does: the password, Enter, and at once the next try. The field the
    // window sends the cashier back to holds the wrong password selected, so that it goes.
    FakeConnectionSettings dm;
    dm.FUser = "maria";
    dm.FPassword = kMariaHash;
    TFormLogin login(dm);
    login.eUsuario->setText(QStringLiteral("MARIA"));
    login.show();
    login.activateWindow();
    QApplication::processEvents();
    login.eSenha->setFocus();

    type("errada");
    enter();
    EXPECT_EQ(login.tentativas, 1);
    // The user matches the stored one, so the password is the field the cashier is sent back to.
    EXPECT_EQ(QApplication::focusWidget(), login.eSenha);
    type("segredo");
    // The wrong password was selected, so typing replaced it instead of appending to it.
    EXPECT_EQ(login.eSenha->text(), QStringLiteral("segredo"));
    enter();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(m_boxes.texts(), (std::vector<std::string>{"Usuário inválido.", "Tentativa 1 de 3"}));
}
