#include "app/KeepActiveWindow.h"

#include <QApplication>

namespace app
{

namespace
{

// The window a closed modal window gave the keyboard back to. The X server makes it active a
// moment later: a box that opens right after another one (the change, then the question whether
// to emit) finds no window active yet, and must still give the keyboard back to that one.
QPointer<QWidget> &returning()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

KeepActiveWindow::KeepActiveWindow() : m_window(QApplication::activeWindow())
{
    if (!m_window && returning() && returning()->isVisible())
        m_window = returning();
}

KeepActiveWindow::~KeepActiveWindow()
{
    if (m_window && m_window->isVisible() && !m_window->isActiveWindow()) {
        m_window->activateWindow();
        returning() = m_window;
    }
}

} // namespace app
