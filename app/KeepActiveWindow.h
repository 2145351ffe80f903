#pragma once

#include <QPointer>
#include <QWidget>

namespace app
{

// Scope of a modal window (a message box, a dialog, the print preview): when it closes, the
// window that was active before it is made active again, its focused field with it. Without a
// window manager nothing else does it, and the cashier's next keys would go nowhere.
class KeepActiveWindow
{
public:
    KeepActiveWindow();
    ~KeepActiveWindow();
    KeepActiveWindow(const KeepActiveWindow &) = delete;
    KeepActiveWindow &operator=(const KeepActiveWindow &) = delete;

private:
    QPointer<QWidget> m_window;
};

} // namespace app
