#pragma once

#include <QObject>

class QLineEdit;

namespace app
{

// Typing replaces what an entry field holds, as the cashier expects from the shop's forms: a
// single-line field that gets the focus by the keyboard (Tab, Enter moving on) or because the
// program put it there selects its whole text. A mouse click places the cursor where it lands,
// and a field that only gets its focus back from a message box or a drop-down keeps its
// selection as it was. Installed once on the application, it serves every window.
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
