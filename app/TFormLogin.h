#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;
class QPushButton;

namespace app {

class TdmPrincipalTables;

// The login window: checks the cashier online against the data service's users or offline
// against the user and password hash of the last login, allows three failed attempts, and fixes
// the mode (online or offline) of the whole run. Closes with Accepted on success, Rejected on
// cancel or after the third failure.
class TFormLogin : public QDialog {
public:
    explicit TFormLogin(TdmPrincipalTables &dm, QWidget *parent = nullptr);

    // The OK button (the default one: Enter anywhere presses it).
    void btOkClick();
    // 0 valid, 1 user without point-of-sale privilege, 2 wrong password, 3 unknown user (or wrong
    // offline credentials).
    int loginValido(const std::string &usuario, const std::string &senha);
    // Enter in the user field selects the password field's text.
    void eUsuarioKeyDown(int key);

    static constexpr const char *kEmptyUser = "O campo \"Usuário\" deve ser preenchido!";
    static constexpr const char *kEmptyPassword = "O campo \"Senha\" deve ser preenchido!";

    QLineEdit *eUsuario = nullptr; // shows and returns its text in upper case
    QLineEdit *eSenha = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancelar = nullptr;

    std::int16_t tentativas = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The field a failed check `r` of loginValido says was wrong.
    QLineEdit *campoErrado(int r) const;

    TdmPrincipalTables &m_dm;
};

} // namespace app
