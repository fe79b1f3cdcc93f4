/*
 * Supplies the dialog seam's default and the helpers built on it. instance() returns the installed
 * Dialogs, or a headless one that answers from the request alone. MsgBox fills in a missing title
 * and then goes through whichever instance is current.
 */
#include "runtime/Dialogs.h"

#include "runtime/ProgramFolder.h"

#include <QFileInfo>

#include <QList>

namespace runtime {
namespace {

class HeadlessDialogs : public Dialogs
{
public:
    Answer messageBox(const MessageBoxRequest &request, QWidget *) override
    {
        const QList<Answer> answers = answersOf(request.buttons);
        // defaultButton counts from 1 and is clamped to the set, e.g. YesNo with 3 gives index 1
        // (No), and 0 or less gives the first button.
        const int i = qBound(1, request.defaultButton, int(answers.size())) - 1;
        return answers.at(i);
    }
    std::optional<QString> inputBox(const InputBoxRequest &, QWidget *) override { return {}; }
    std::optional<QString> fileOpen(const FileOpenRequest &, QWidget *) override { return {}; }
};

Dialogs *&current()
{
    static Dialogs *d = nullptr;
    return d;
}

} // namespace

Dialogs &Dialogs::instance()
{
    static HeadlessDialogs headless;
    return current() ? *current() : headless;
}

void Dialogs::setInstance(Dialogs *dialogs)
{
    current() = dialogs;
}

QString applicationTitle()
{
    return QStringLiteral("Corvane Dadovezo SMS (v.%1.%2.%3)")
        .arg(CVM_VERSION_MAJOR)
        .arg(CVM_VERSION_MINOR)
        .arg(CVM_VERSION_PATCH);
}

QList<Answer> answersOf(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OK:
        return {Answer::OK};
    case Buttons::OKCancel:
        return {Answer::OK, Answer::Cancel};
    case Buttons::AbortRetryIgnore:
        return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::YesNoCancel:
        return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::YesNo:
        return {Answer::Yes, Answer::No};
    case Buttons::RetryCancel:
        return {Answer::Retry, Answer::Cancel};
    }
    // A value outside the enum gets a single OK.
    return {Answer::OK};
}

Answer MsgBox(const QString &text, Icon icon, Buttons buttons, const QString &title,
              int defaultButton, QWidget *owner)
{
    MessageBoxRequest r{text, icon, buttons, defaultButton, title};
    if (r.title.isEmpty())
        r.title = applicationTitle();
    return Dialogs::instance().messageBox(r, owner);
}

// With a current path, the picker opens at that path with its file name filled in; an empty path
// opens in the program folder.
void FileOpenRequest::startAt(const QString &current)
{
    if (!current.isEmpty()) {
        initialFolder = current;
        fileName = QFileInfo(current).fileName();
    } else {
        initialFolder = programFolder();
    }
}

} // namespace runtime
