#include "app/WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QWidget>

namespace app
{

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A box just answered left its picture on the screen until the window under it repaints what
    // it uncovered, which the display asks for with an event. Those events are let in now, and
    // nothing that could start a second call of the sale: no key or click (they wait for their
    // turn after the call), no timer, no socket.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                QEventLoop::X11ExcludeTimers);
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
