/*
 * Each call appends its request to the matching public list, then takes the next scripted reply
 * from its queue.
 */
#include "runtime/ScriptedDialogs.h"

namespace runtime {

Answer ScriptedDialogs::messageBox(const MessageBoxRequest &request, QWidget *)
{
    messages.append(request);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    const QList<Answer> answers = answersOf(request.buttons);
    // defaultButton is 1-based and clamped. With three buttons, 0 gives the first and 5 gives the
    // third.
    return answers.at(qBound(1, request.defaultButton, int(answers.size())) - 1);
}

std::optional<QString> ScriptedDialogs::inputBox(const InputBoxRequest &request, QWidget *)
{
    inputs.append(request);
    // A queued std::nullopt is a scripted cancel, the same as an empty queue.
    return m_inputs.isEmpty() ? std::nullopt : m_inputs.dequeue();
}

std::optional<QString> ScriptedDialogs::fileOpen(const FileOpenRequest &request, QWidget *)
{
    files.append(request);
    return m_files.isEmpty() ? std::nullopt : m_files.dequeue();
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const auto &m : messages)
        out << m.text;
    return out;
}

void ScriptedDialogs::clear()
{
    messages.clear();
    inputs.clear();
    files.clear();
    m_answers.clear();
    m_inputs.clear();
    m_files.clear();
}

} // namespace runtime
