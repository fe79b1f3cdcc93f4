#pragma once

#include "runtime/Dialogs.h"

#include <QList>
#include <QQueue>

namespace runtime {

// Test double: answers from queues, records every request. With an empty queue a message box
// takes its default button, an input box and a picker are cancelled.
class ScriptedDialogs : public Dialogs
{
public:
    ScriptedDialogs() { Dialogs::setInstance(this); }
    ~ScriptedDialogs() override { Dialogs::setInstance(nullptr); }

    void queueAnswer(Answer a) { m_answers.enqueue(a); }
    void queueInput(std::optional<QString> text) { m_inputs.enqueue(std::move(text)); }
    void queueFile(std::optional<QString> path) { m_files.enqueue(std::move(path)); }

    Answer messageBox(const MessageBoxRequest &request, QWidget *owner) override;
    std::optional<QString> inputBox(const InputBoxRequest &request, QWidget *owner) override;
    std::optional<QString> fileOpen(const FileOpenRequest &request, QWidget *owner) override;

    QList<MessageBoxRequest> messages;
    QList<InputBoxRequest> inputs;
    QList<FileOpenRequest> files;

    // Texts of the message boxes shown so far.
    QStringList texts() const;
    void clear();

private:
    QQueue<Answer> m_answers;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<std::optional<QString>> m_files;
};

} // namespace runtime
