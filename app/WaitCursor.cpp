#include "app/WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace app
{

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Painted now, without running the event loop: the call that follows keeps it from running.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isMinimized())
            window->repaint();
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

WaitCursor::Pause::Pause()
{
    const QCursor *current = QApplication::overrideCursor();
    if (current && current->shape() == Qt::WaitCursor) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        m_paused = true;
    }
}

WaitCursor::Pause::~Pause()
{
    if (m_paused)
        QApplication::restoreOverrideCursor();
}

} // namespace app
