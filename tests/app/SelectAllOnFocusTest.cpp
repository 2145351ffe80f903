#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

// Every entry field of the application, whatever window it is in: the keyboard or the program
// bringing the cashier to it selects its text; a click does not, and neither does getting the
// focus back from another window or a drop-down.
TEST(SelectAllOnFocus, HowTheFieldGotTheFocusDecides)
{
    struct Case {
        const char *what;
        Qt::FocusReason reason;
        bool selected;
    } cases[] = {
        {"Tab", Qt::TabFocusReason, true},
        {"Shift+Tab", Qt::BacktabFocusReason, true},
        {"the program", Qt::OtherFocusReason, true},
        {"a shortcut", Qt::ShortcutFocusReason, true},
        {"a click", Qt::MouseFocusReason, false},
        {"back from another window", Qt::ActiveWindowFocusReason, false},
        {"back from a drop-down", Qt::PopupFocusReason, false},
    };
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QLineEdit;
    auto *field = new QLineEdit(QStringLiteral("18,90"));
    layout->addWidget(other);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    for (const Case &c : cases) {
        other->setFocus();
        field->deselect();
        field->setFocus(c.reason);
        ASSERT_TRUE(field->hasFocus()) << c.what;
        EXPECT_EQ(field->selectedText(), c.selected ? QStringLiteral("18,90") : QString()) << c.what;
    }
}
