#pragma once

#include <utility>

namespace app
{

// Shows that the program waits for a service. A service call blocks the window, and no event
// loop may run meanwhile (a second key press would start a second call), so the windows are
// painted before it starts (a box just answered is gone from the screen, the display band shows
// what is being waited for), without taking in any key, click or timer, and the wait cursor
// stays until the scope ends, also when the call throws. Scopes nest.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // A box or dialog shown while a wait is on: the cashier gets the ordinary arrow over it, and
    // the wait cursor comes back when it closes. Does nothing when no wait is on.
    class Pause
    {
    public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        bool m_paused = false;
    };
};

// Runs one blocking service call under a WaitCursor and returns what it returns.
template <class Call> decltype(auto) waitFor(Call &&call)
{
    WaitCursor wait;
    return std::forward<Call>(call)();
}

} // namespace app
