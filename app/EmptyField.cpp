#include "app/EmptyField.h"

#include <QLineEdit>

namespace app
{

void emptyField(QLineEdit *edit)
{
    // clear() is an edit of its own, kept for undo; a new text starts a new history.
    edit->setText(QString());
}

} // namespace app
