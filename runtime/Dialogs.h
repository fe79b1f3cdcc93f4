#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace runtime {

enum class Icon { None, Critical, Question, Exclamation, Information };

// Button sets and answers keep the numbers the program's logic was written against.
enum class Buttons {
    OK = 0,
    OKCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5
};
enum class Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest
{
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::OK;
    int defaultButton = 1; // 1..3, the button's place in the set
    QString title;         // empty: the application title
};

struct InputBoxRequest
{
    QString prompt;
    QString title;
    QString defaultText;
};

struct FileOpenRequest
{
    QString title;
    QString filter; // "Description|*.ext|Other|*.*" pairs, as the program writes them
    int filterIndex = 1;
    QString initialFolder;
    QString fileName;
    bool mustExist = false;

    // Opens where the file now chosen stands, with its name filled in; in the program folder
    // when there is none.
    void startAt(const QString &current);
};

// Every message box, input box and file picker goes through this seam so that tests can answer.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual Answer messageBox(const MessageBoxRequest &request, QWidget *owner) = 0;
    // Empty optional on cancel.
    virtual std::optional<QString> inputBox(const InputBoxRequest &request, QWidget *owner) = 0;
    // The chosen path; empty optional on cancel.
    virtual std::optional<QString> fileOpen(const FileOpenRequest &request, QWidget *owner) = 0;

    static Dialogs &instance();
    // The caller keeps ownership; nullptr restores the default (which answers every box with
    // its default button and cancels every picker, for headless runs).
    static void setInstance(Dialogs *dialogs);
};

// The caption of every box that names none: "Corvane Dadovezo SMS (v.3.2.5)".
QString applicationTitle();

// Buttons in their place order, e.g. YesNo -> {Yes, No}.
QList<Answer> answersOf(Buttons buttons);

Answer MsgBox(const QString &text, Icon icon = Icon::None, Buttons buttons = Buttons::OK,
              const QString &title = {}, int defaultButton = 1, QWidget *owner = nullptr);

} // namespace runtime
