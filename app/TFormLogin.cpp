#include "app/TFormLogin.h"

#include "app/ErrorGuard.h"
#include "app/SelectAllOnFocus.h"
#include "app/TdmPrincipalTables.h"
#include "app/WaitCursor.h"
#include "platform/Text.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <string>

namespace app {

namespace {

std::string textOf(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

std::string countedText(const char *format, int count)
{
    std::string text = format;
    text.replace(text.find("%d"), 2, std::to_string(count));
    return text;
}

// The field the cashier is sent back to is selected whole, so the next try replaces the last one
// instead of being appended to it.
void focusIfPossible(QLineEdit *edit)
{
    if (edit->isVisible() && edit->isEnabled())
        focusAndSelect(edit);
}

} // namespace

TFormLogin::TFormLogin(TdmPrincipalTables &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Kelvora PDV - Login"));
    setModal(true);

    eUsuario = new QLineEdit;
    eUsuario->setAlignment(Qt::AlignCenter);
    eSenha = new QLineEdit;
    eSenha->setAlignment(Qt::AlignCenter);
    eSenha->setEchoMode(QLineEdit::Password);
    btOk = new QPushButton(QStringLiteral("OK"));
    btOk->setDefault(true);
    btCancelar = new QPushButton(QStringLiteral("Cancelar"));
    btCancelar->setAutoDefault(false);

    auto *user = new QLabel(QStringLiteral("USUÁRIO"));
    auto *password = new QLabel(QStringLiteral("SENHA"));
    for (QLabel *label : {user, password}) {
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    }

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(48, 40, 48, 32);
    layout->addWidget(user, 0, 0, 1, 2);
    layout->addWidget(eUsuario, 1, 0, 1, 2);
    layout->addWidget(password, 2, 0, 1, 2);
    layout->addWidget(eSenha, 3, 0, 1, 2);
    layout->addWidget(btOk, 4, 0);
    layout->addWidget(btCancelar, 4, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Upper case whether the cashier types the name or the start-up fills it in.
    connect(eUsuario, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = eUsuario->cursorPosition();
            eUsuario->setText(upper);
            eUsuario->setCursorPosition(cursor);
        }
    });
    eUsuario->installEventFilter(this);
    connect(btOk, &QPushButton::clicked, this, guarded([this] { btOkClick(); }));
    connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFormLogin::eventFilter(QObject *watched, QEvent *event)
{
    // The key still reaches the field, and from it the default button.
    if (watched == eUsuario && event->type() == QEvent::KeyPress)
        guard([&] { eUsuarioKeyDown(static_cast<QKeyEvent *>(event)->key()); });
    return QDialog::eventFilter(watched, event);
}

void TFormLogin::eUsuarioKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        eSenha->selectAll();
}

void TFormLogin::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0x1f, 0x3b, 0x5c));
    background.setColorAt(1, QColor(0x0b, 0x17, 0x26));
    painter.fillRect(rect(), background);
    QDialog::paintEvent(event);
}

void TFormLogin::btOkClick()
{
    if (eUsuario->text().isEmpty()) {
        m_dm.Aviso(kEmptyUser);
        focusIfPossible(eUsuario);
        return;
    }
    if (eSenha->text().isEmpty()) {
        m_dm.Aviso(kEmptyPassword);
        focusIfPossible(eSenha);
        return;
    }

    const int r = loginValido(textOf(eUsuario), textOf(eSenha));
    if (r == 0) {
        done(QDialog::Accepted);
        return;
    }

    ++tentativas;
    m_dm.Aviso(r == 1 ? "Usuário sem privilégio." : r == 2 ? "Senha inválida." : "Usuário inválido.");
    if (tentativas >= 3) {
        m_dm.Aviso(countedText("%d tentativa de acesso ao sistema.", tentativas) +
                   "\rA aplicação será fechada!");
        done(QDialog::Rejected);
        return;
    }
    m_dm.Aviso(countedText("Tentativa %d de 3", tentativas));
    focusIfPossible(campoErrado(r));
}

QLineEdit *TFormLogin::campoErrado(int r) const
{
    if (r == 2)
        return eSenha;
    // Offline a wrong password reads as an unknown user too; the stored user tells them apart.
    if (r == 3 && !m_dm.FOnLine && !m_dm.FUser.empty() &&
        platform::asciiLower(textOf(eUsuario)) == platform::asciiLower(m_dm.FUser))
        return eSenha;
    return eUsuario;
}

int TFormLogin::loginValido(const std::string &usuario, const std::string &senha)
{
    // The built-in account needs neither the service nor a stored hash, and leaves the mode alone.
    if (platform::asciiUpper(usuario) == "GESTO" && senha == "580")
        return 0;

    m_dm.FOnLine = false;
    const std::string h = TdmPrincipalSettings::MD5(senha);

    if (!m_dm.dataServiceConnected())
        return h == m_dm.FPassword && platform::asciiLower(usuario) == platform::asciiLower(m_dm.FUser) ? 0
                                                                                                        : 3;

    m_dm.FOnLine = true;
    // The service keeps user names in lower case, accented letters included ("joão"); the
    // upper-case field turned them all to capitals, so the name goes back with every letter
    // lower-cased, not only A-Z.
    auto &rvUser = m_dm.rvUser;
    rvUser.EmptyDataSet();
    rvUser.Clear();
    rvUser.Params().ParamByName("route").SetAsString("compare/suporte/usuario/nome/:value");
    rvUser.Params().ParamByName("value").SetAsString(QString::fromStdString(usuario).toLower().toStdString());
    waitFor([&] { return rvUser.Reload(); });
    // A failed lookup leaves the view empty: the user is then unknown.
    if (rvUser.RecordCount() != 1)
        return 3;
    if (rvUser.FieldByName("senha").AsString() != h)
        return 2;
    return rvUser.FieldByName("pdv").AsString() == "S" ? 0 : 1;
}

} // namespace app
