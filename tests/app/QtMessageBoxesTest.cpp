#include "app/QtMessageBoxes.h"
#include "app/Application.h"
#include "app/WaitCursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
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
    EXPECT_FALSE(boxes.ask("Confirmação", "Deseja sair do PDV?"));
    EXPECT_EQ(buttons, (Texts{"Sim", "Não"}));

    buttons.clear();
    whenShown([](QDialog &d) { d.reject(); }, buttons, cursor);
    std::string value = "antes";
    EXPECT_FALSE(boxes.inputQuery("Enviar NFC-e por e-mail", "e-Mail", value));
    EXPECT_EQ(value, "antes");
    EXPECT_EQ(buttons, (Texts{"OK", "Cancelar"}));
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
