#pragma once

#include <string>

namespace app {

// Every message box, question and input box of the application goes through this interface, so
// that production shows Qt dialogs and tests script the answers and read the exact texts.
class MessageBoxes {
public:
    enum class Icon { Information, Warning, Error };
    // The answer a question gives to Enter. Yes, unless Yes would cancel a sale or an NFC-e or
    // throw away what the cashier typed: then an Enter typed out of habit must not do it.
    enum class Answer { Yes, No };

    virtual ~MessageBoxes() = default;

    // A box with one OK button, shown without an owner window.
    virtual void show(Icon icon, const std::string &caption, const std::string &text) = 0;
    // A Yes/No question whose default button (the one Enter presses) is `byDefault`; Esc answers
    // No. True only when Yes is pressed.
    virtual bool ask(const std::string &caption, const std::string &text, Answer byDefault) = 0;
    // A one-line text input starting from `value`; true and the typed text in `value` on OK,
    // false (and `value` unchanged) on cancel.
    virtual bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) = 0;

    // The application's fixed boxes.
    void information(const std::string &text) { show(Icon::Information, "Aviso...", text); }
    bool question(const std::string &text, Answer byDefault = Answer::Yes)
    {
        return ask("Confirmação", text, byDefault);
    }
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
