#pragma once

#include <QObject>

class QLineEdit;

namespace app
{

// Typing replaces what an entry field holds, as the cashier expects from the shop's forms: a
// single-line field selects its whole text whenever the focus enters it (Tab, Enter moving on,
// the program putting it there, the first focus of a window just opened), except by a mouse
// click, which places the cursor where it lands. A field that only gets the focus back, because
// its window is active again after a message box or another window, or a drop-down closed, keeps
// its selection as it was: the cashier goes on where they were. Installed once on the
// application, it serves every window.
class SelectAllOnFocus : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The program moves the cashier to a field: it gets the focus with its whole text selected,
// also when it had the focus already (a field that keeps the focus gets no focus event).
void focusAndSelect(QLineEdit *edit);

} // namespace app
