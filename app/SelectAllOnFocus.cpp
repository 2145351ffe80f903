#include "app/SelectAllOnFocus.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace app
{

namespace
{

// Set on a field while its focus is only away with its window (deactivated): the focus that
// comes back with the window is no new entry.
constexpr const char *kAwayWithWindow = "pdvFocusAwayWithWindow";

} // namespace

bool SelectAllOnFocus::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::FocusOut)
        return QObject::eventFilter(watched, event);
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
        return QObject::eventFilter(watched, event);

    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (type == QEvent::FocusOut) {
        edit->setProperty(kAwayWithWindow, reason == Qt::ActiveWindowFocusReason);
        return QObject::eventFilter(watched, event);
    }
    const bool back = reason == Qt::PopupFocusReason ||
                      (reason == Qt::ActiveWindowFocusReason && edit->property(kAwayWithWindow).toBool());
    edit->setProperty(kAwayWithWindow, false);
    if (reason != Qt::MouseFocusReason && !back)
        edit->selectAll();
    return QObject::eventFilter(watched, event);
}

void focusAndSelect(QLineEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
}

} // namespace app
