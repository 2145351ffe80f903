/*
 * Test message boxes. The constructor installs the object as the application's message boxes and
 * keeps the one it replaced, and the destructor puts that one back, so nested instances must be
 * destroyed in reverse order of creation. Each box is appended to the record before onBox runs, so
 * the callback sees it as the last entry.
 */
#include "app/ScriptedMessageBoxes.h"

namespace app {

ScriptedMessageBoxes::ScriptedMessageBoxes() : m_previous(setMessageBoxes(this)) {}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    setMessageBoxes(m_previous);
}

void ScriptedMessageBoxes::show(Icon icon, const std::string &caption, const std::string &text)
{
    m_boxes.push_back({Kind::Message, icon, caption, text});
    if (onBox)
        onBox(m_boxes.back());
}

bool ScriptedMessageBoxes::ask(const std::string &caption, const std::string &text, Answer byDefault)
{
    m_boxes.push_back({Kind::Question, Icon::Information, caption, text, byDefault});
    if (onBox)
        onBox(m_boxes.back());
    // An unscripted question answers No and is counted, whatever its default answer.
    if (m_questionAnswers.empty()) {
        ++m_unscripted;
        return false;
    }
    const bool yes = m_questionAnswers.front();
    m_questionAnswers.pop_front();
    return yes;
}

bool ScriptedMessageBoxes::inputQuery(const std::string &caption, const std::string &prompt,
                                      std::string &value)
{
    m_boxes.push_back({Kind::Input, Icon::Information, caption, prompt});
    if (onBox)
        onBox(m_boxes.back());
    if (m_inputAnswers.empty()) {
        ++m_unscripted;
        return false;
    }
    // A queued nullopt is a scripted Cancel: it is consumed and answers false without being
    // counted as unscripted, and value keeps what it held.
    std::optional<std::string> answer = std::move(m_inputAnswers.front());
    m_inputAnswers.pop_front();
    if (!answer)
        return false;
    value = std::move(*answer);
    return true;
}

std::vector<std::string> ScriptedMessageBoxes::texts() const
{
    std::vector<std::string> out;
    for (const Box &box : m_boxes)
        out.push_back(box.text);
    return out;
}

void ScriptedMessageBoxes::clear()
{
    m_boxes.clear();
    m_questionAnswers.clear();
    m_inputAnswers.clear();
    m_unscripted = 0;
}

} // namespace app
