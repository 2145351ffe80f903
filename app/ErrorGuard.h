#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace app {

// Runs a window handler. An exception that the handler lets through is shown in the error box
// and stops here, so it never crosses Qt's event loop and the window stays as the handler left
// it. Returns false when the handler failed.
bool guard(const std::function<void()> &handler);

// A handler wrapped in `guard`, for connecting to a signal; it takes the signal's arguments when
// it can, and none otherwise:
//   connect(btOK, &QPushButton::clicked, this, guarded([this] { btOKClick(); }));
template <class Handler> auto guarded(Handler handler)
{
    return [handler = std::move(handler)](auto &&...args) mutable {
        guard([&] {
            if constexpr (std::is_invocable_v<Handler &, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

// The text the error box shows for an exception: its message, or a fixed text for a throw that
// carries none.
const char *unexpectedErrorText();

} // namespace app
