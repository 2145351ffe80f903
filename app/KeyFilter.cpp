/*
 * Lets entry-field key filters decide which keys to swallow. A key is refused only when some
 * character it types lies outside the allowed set.
 */
#include "app/KeyFilter.h"

#include <QKeyEvent>

#include <cstring>

namespace app
{

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool keyTypesOutside(const QKeyEvent *event, const char *allowed)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || isEnterKey(key) || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
        key == Qt::Key_Delete)
        return false;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0x7f || !std::strchr(allowed, static_cast<char>(c.unicode())))
            return true;
    return false;
}

} // namespace app
