#include "runtime/QtDialogs.h"

#include "runtime/ShellOpen.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace runtime {
namespace {

QMessageBox::StandardButton toStandard(Answer a)
{
    switch (a) {
    case Answer::OK:
        return QMessageBox::Ok;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Abort:
        return QMessageBox::Abort;
    case Answer::Retry:
        return QMessageBox::Retry;
    case Answer::Ignore:
        return QMessageBox::Ignore;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(Icon icon)
{
    switch (icon) {
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

const char *spanishCaption(Answer a)
{
    switch (a) {
    case Answer::OK:
        return "Aceptar";
    case Answer::Cancel:
        return "Cancelar";
    case Answer::Abort:
        return "Anular";
    case Answer::Retry:
        return "Reintentar";
    case Answer::Ignore:
        return "Omitir";
    case Answer::Yes:
        return "Sí";
    case Answer::No:
        return "No";
    }
    return "Aceptar";
}

} // namespace

Answer QtDialogs::messageBox(const MessageBoxRequest &request, QWidget *owner)
{
    QMessageBox box(owner ? owner : QApplication::activeWindow());
    box.setWindowTitle(request.title.isEmpty() ? applicationTitle() : request.title);
    box.setText(request.text);
    box.setIcon(toIcon(request.icon));
    const QList<Answer> answers = answersOf(request.buttons);
    QHash<QAbstractButton *, Answer> byButton;
    for (int i = 0; i < answers.size(); ++i) {
        QPushButton *b = box.addButton(toStandard(answers.at(i)));
        b->setText(QString::fromUtf8(spanishCaption(answers.at(i))));
        byButton.insert(b, answers.at(i));
        if (i + 1 == request.defaultButton)
            box.setDefaultButton(b);
    }
    box.exec();
    if (auto it = byButton.find(box.clickedButton()); it != byButton.end())
        return *it;
    // The close box answers as Cancel where there is one, else as the only button.
    return answers.contains(Answer::Cancel) ? Answer::Cancel : answers.last();
}

std::optional<QString> QtDialogs::inputBox(const InputBoxRequest &request, QWidget *owner)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner, request.title.isEmpty() ? applicationTitle() : request.title,
                              request.prompt, QLineEdit::Normal, request.defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QStringList QtDialogs::nameFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString shown = QStringLiteral("(") + patterns + QLatin1Char(')');
        // Most descriptions already name their patterns: the box shows them once.
        const QString label = parts.at(i).trimmed();
        out << (label.endsWith(shown) ? label : label + QLatin1Char(' ') + shown);
    }
    return out;
}

std::optional<QString> QtDialogs::fileOpen(const FileOpenRequest &request, QWidget *owner)
{
    QFileDialog dialog(owner, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = nameFilters(request.filter);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(request.filterIndex - 1));
    // The folder may come as the current file itself: the chooser opens in its folder with
    // its name proposed.
    QString folder = request.initialFolder;
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder = QFileInfo(folder).absolutePath();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void installDesktopServices()
{
    static QtDialogs dialogs;
    Dialogs::setInstance(&dialogs);
    setShellOpener([](const QString &target) {
        const QUrl url =
            QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
        return QDesktopServices::openUrl(url);
    });
}

} // namespace runtime
