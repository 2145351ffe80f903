#include "app/KeepActiveWindow.h"

#include <QApplication>

namespace app
{

KeepActiveWindow::KeepActiveWindow() : m_window(QApplication::activeWindow()) {}

KeepActiveWindow::~KeepActiveWindow()
{
    if (m_window && m_window->isVisible() && !m_window->isActiveWindow())
        m_window->activateWindow();
}

} // namespace app
