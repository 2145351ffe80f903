#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace displaytest
{

// Lets the program run until `done` holds, at most `ms` milliseconds; false when it never did.
// What a real display delivers (activation, focus, exposure) comes when it comes: a test waits
// for it instead of sleeping a fixed time.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace displaytest
