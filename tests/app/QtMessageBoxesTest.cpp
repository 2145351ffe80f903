#include "app/QtMessageBoxes.h"
#include "app/Application.h"
#include "app/WaitCursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace
{

using Texts = std::set<std::string>;

// Reads the modal dialog the next call shows, then closes it as `close` does.
void whenShown(const std::function<void(QDialog &)> &close, Texts &buttons, Qt::CursorShape &cursor)
{
    QTimer::singleShot(0, [&buttons, &cursor, close] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            buttons.insert(button->text().remove(QLatin1Char('&')).toStdString());
        cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        close(*dialog);
    });
}

} // namespace

TEST(QtMessageBoxes, QtsOwnButtonsReadInPortuguese)
{
    // Whatever the machine's language: the test run's is not Portuguese.
    ASSERT_TRUE(static_cast<app::Application *>(QApplication::instance())->portugueseLoaded());
    app::QtMessageBoxes boxes;
    Texts buttons;
    Qt::CursorShape cursor{};

    whenShown([](QDialog &d) { static_cast<QMessageBox &>(d).button(QMessageBox::No)->click(); }, buttons,
              cursor);
    EXPECT_FALSE(boxes.ask("Confirmação", "Deseja sair do PDV?", app::MessageBoxes::Answer::Yes));
    EXPECT_EQ(buttons, (Texts{"Sim", "Não"}));

    buttons.clear();
    whenShown([](QDialog &d) { d.reject(); }, buttons, cursor);
    std::string value = "antes";
    EXPECT_FALSE(boxes.inputQuery("Enviar NFC-e por e-mail", "e-Mail", value));
    EXPECT_EQ(value, "antes");
    EXPECT_EQ(buttons, (Texts{"OK", "Cancelar"}));
}

// Enter presses the question's default button and Esc answers No, whichever the default is: a
// question whose Yes would cancel a sale takes an Enter typed out of habit as No.
TEST(QtMessageBoxes, EnterGivesTheDefaultAnswerAndEscNo)
{
    using Answer = app::MessageBoxes::Answer;
    const struct {
        Answer byDefault;
        int key;
        bool yes;
    } cases[] = {
        {Answer::Yes, Qt::Key_Return, true},  {Answer::Yes, Qt::Key_Enter, true},
        {Answer::Yes, Qt::Key_Escape, false}, {Answer::No, Qt::Key_Return, false},
        {Answer::No, Qt::Key_Enter, false},   {Answer::No, Qt::Key_Escape, false},
    };
    app::QtMessageBoxes boxes;
    for (const auto &c : cases) {
        std::string focused;
        QTimer::singleShot(0, [&focused, key = c.key] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QWidget *target = box->focusWidget() ? box->focusWidget() : box;
            if (auto *button = qobject_cast<QAbstractButton *>(target))
                focused = button->text().remove(QLatin1Char('&')).toStdString();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            // A key the box did not take leaves it open: the test must not hang on it.
            if (box->isVisible())
                box->reject();
        });
        EXPECT_EQ(boxes.ask("Confirmação", "Confirma o cancelamento da venda?", c.byDefault), c.yes)
            << "default " << (c.byDefault == Answer::Yes ? "Sim" : "Não") << ", key " << c.key;
        EXPECT_EQ(focused, c.byDefault == Answer::Yes ? "Sim" : "Não") << "the button that has the keyboard";
    }
}

TEST(QtMessageBoxes, ABoxShownDuringAWaitHasTheArrowAndTheWaitComesBack)
{
    app::QtMessageBoxes boxes;
    Texts buttons;
    Qt::CursorShape cursor{};
    {
        const app::WaitCursor wait;
        whenShown([](QDialog &d) { d.accept(); }, buttons, cursor);
        boxes.show(app::MessageBoxes::Icon::Warning, "Aviso", "Serviço de dados não conectado.");
        EXPECT_EQ(cursor, Qt::ArrowCursor);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Without a wait the box leaves the cursor alone.
    whenShown([](QDialog &d) { d.accept(); }, buttons, cursor);
    boxes.show(app::MessageBoxes::Icon::Information, "Aviso...", "Olá");
    EXPECT_EQ(cursor, Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
