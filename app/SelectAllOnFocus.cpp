#include "app/SelectAllOnFocus.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace app
{

bool SelectAllOnFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
                reason != Qt::ActiveWindowFocusReason)
                edit->selectAll();
        }
    }
    return QObject::eventFilter(watched, event);
}

void focusAndSelect(QLineEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
}

} // namespace app
