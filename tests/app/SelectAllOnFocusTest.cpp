#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

// Every entry field of the application, whatever window it is in: the focus entering it selects
// its text, the first focus of a window just opened included; a click does not, and neither does
// the focus coming back with its window or from a drop-down.
TEST(SelectAllOnFocus, HowTheFieldGotTheFocusDecides)
{
    enum class Before { FocusElsewhere, AwayWithItsWindow, AwayToADropDown };
    struct Case {
        const char *what;
        Before before;
        Qt::FocusReason reason;
        bool selected;
    } cases[] = {
        {"Tab", Before::FocusElsewhere, Qt::TabFocusReason, true},
        {"Shift+Tab", Before::FocusElsewhere, Qt::BacktabFocusReason, true},
        {"the program", Before::FocusElsewhere, Qt::OtherFocusReason, true},
        {"a shortcut", Before::FocusElsewhere, Qt::ShortcutFocusReason, true},
        {"a click", Before::FocusElsewhere, Qt::MouseFocusReason, false},
        {"the first focus of a window just opened", Before::FocusElsewhere, Qt::ActiveWindowFocusReason, true},
        {"back with its window", Before::AwayWithItsWindow, Qt::ActiveWindowFocusReason, false},
        {"back from a drop-down", Before::AwayToADropDown, Qt::PopupFocusReason, false},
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
    const auto send = [&](QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent event(type, reason);
        QApplication::sendEvent(field, &event);
    };
    for (const Case &c : cases) {
        if (c.before == Before::FocusElsewhere) {
            other->setFocus();
            field->deselect();
            field->setFocus(c.reason);
        } else {
            field->setFocus();
            send(QEvent::FocusOut, c.before == Before::AwayWithItsWindow ? Qt::ActiveWindowFocusReason
                                                                         : Qt::PopupFocusReason);
            field->deselect();
            send(QEvent::FocusIn, c.reason);
        }
        ASSERT_TRUE(field->hasFocus()) << c.what;
        EXPECT_EQ(field->selectedText(), c.selected ? QStringLiteral("18,90") : QString()) << c.what;
    }
}
