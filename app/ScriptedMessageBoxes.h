#pragma once

#include "app/MessageBoxes.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Message boxes for tests: installs itself for the application while it lives, records every
// box in order with its exact caption and text (and a question's default answer), and answers
// questions and input boxes from a script. A question or input box with no scripted answer is
// answered No / Cancel and counted, so a test can tell an unexpected box from an expected one.
class ScriptedMessageBoxes : public MessageBoxes {
public:
    enum class Kind { Message, Question, Input };
    struct Box {
        Kind kind = Kind::Message;
        Icon icon = Icon::Information; // meaningful for Kind::Message
        std::string caption;
        std::string text;               // the prompt of an input box
        Answer byDefault = Answer::Yes; // the answer Enter gives; meaningful for Kind::Question
    };

    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;
    ScriptedMessageBoxes(const ScriptedMessageBoxes &) = delete;
    ScriptedMessageBoxes &operator=(const ScriptedMessageBoxes &) = delete;

    void show(Icon icon, const std::string &caption, const std::string &text) override;
    bool ask(const std::string &caption, const std::string &text, Answer byDefault) override;
    bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) override;

    // Queue the answer of the next question, or of the next input box (nullopt = Cancel).
    void answerQuestion(bool yes) { m_questionAnswers.push_back(yes); }
    void answerInput(std::optional<std::string> text) { m_inputAnswers.push_back(std::move(text)); }

    // Called while each box is "up", after it is recorded.
    std::function<void(const Box &)> onBox;

    const std::vector<Box> &boxes() const { return m_boxes; }
    std::vector<std::string> texts() const;
    int unscripted() const { return m_unscripted; }
    void clear();

private:
    MessageBoxes *m_previous = nullptr;
    std::vector<Box> m_boxes;
    std::deque<bool> m_questionAnswers;
    std::deque<std::optional<std::string>> m_inputAnswers;
    int m_unscripted = 0;
};

} // namespace app
