#pragma once

#include <string>

namespace app {

// Every message box, question and input box of the application goes through this interface, so
// that production shows Qt dialogs and tests script the answers and read the exact texts.
class MessageBoxes {
public:
    enum class Icon { Information, Warning, Error };

    virtual ~MessageBoxes() = default;

    // A box with one OK button, shown without an owner window.
    virtual void show(Icon icon, const std::string &caption, const std::string &text) = 0;
    // A Yes/No question with Yes as the default button; true only when Yes is pressed.
    virtual bool ask(const std::string &caption, const std::string &text) = 0;
    // A one-line text input starting from `value`; true and the typed text in `value` on OK,
    // false (and `value` unchanged) on cancel.
    virtual bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) = 0;

    // The application's fixed boxes.
    void information(const std::string &text) { show(Icon::Information, "Aviso...", text); }
    bool question(const std::string &text) { return ask("Confirmação", text); }
    void warning(const std::string &text) { show(Icon::Warning, "Aviso", text); }
    void error(const std::string &text) { show(Icon::Error, kErrorCaption, text); }

    // Caption of the box that shows an error no handler caught.
    static constexpr const char *kErrorCaption = "Kelvora PDV";
};

// The boxes in use: the Qt ones unless a test installed others.
MessageBoxes &messageBoxes();

// Installs `boxes` (not owned) for the whole application and returns the ones installed before;
// nullptr stands for the Qt ones.
MessageBoxes *setMessageBoxes(MessageBoxes *boxes);

} // namespace app
