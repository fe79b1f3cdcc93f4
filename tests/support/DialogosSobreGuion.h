#pragma once

#include "runtime/ScriptedDialogs.h"

// A stand-in for the program's dialogs for as long as it lives, that leaves every answer and its
// record to `guion`: a test double overrides only the box it watches.
class DialogosSobreGuion : public runtime::Dialogs
{
public:
    explicit DialogosSobreGuion(runtime::ScriptedDialogs &guion) : m_guion(guion)
    {
        runtime::Dialogs::setInstance(this);
    }
    ~DialogosSobreGuion() override { runtime::Dialogs::setInstance(&m_guion); }
    DialogosSobreGuion(const DialogosSobreGuion &) = delete;
    DialogosSobreGuion &operator=(const DialogosSobreGuion &) = delete;

    runtime::Answer messageBox(const runtime::MessageBoxRequest &r, QWidget *owner) override
    {
        return m_guion.messageBox(r, owner);
    }
    std::optional<QString> inputBox(const runtime::InputBoxRequest &r, QWidget *owner) override
    {
        return m_guion.inputBox(r, owner);
    }
    std::optional<QString> fileOpen(const runtime::FileOpenRequest &r, QWidget *owner) override
    {
        return m_guion.fileOpen(r, owner);
    }

protected:
    runtime::ScriptedDialogs &m_guion;
};
