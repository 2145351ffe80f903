#include "app/ErrorGuard.h"

#include "app/MessageBoxes.h"
#include "app/emission/ServiceErrorText.h"

#include <exception>
#include <string>

namespace app {

const char *unexpectedErrorText()
{
    return "Erro inesperado.";
}

bool guard(const std::function<void()> &handler)
{
    std::string message;
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        message = serviceErrorText(e);
    } catch (...) {
        message = unexpectedErrorText();
    }
    // Shown outside the catch block, so a failure of the box itself is not nested in the handler's.
    messageBoxes().error(message.empty() ? unexpectedErrorText() : message);
    return false;
}

} // namespace app
