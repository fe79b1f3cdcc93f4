#include "runtime/QtDialogs.h"

#include "runtime/ShellOpen.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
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

// The file picker's icons and types, told from a file's name and kind alone. Qt's own provider,
// and the desktop's, read a file's first bytes to learn its type, and on Linux closing that
// descriptor drops every lock this process holds on the file: the picker opened in the open
// database's folder would take SQLite's locks off the database and its shared-memory file, and
// another program reading the database would then rebuild that file under this one. The picker
// calls it from its own thread, so everything it hands out is made beforehand.
class IconosPorNombre final : public QAbstractFileIconProvider
{
public:
    IconosPorNombre()
    {
        const QStyle *style = QApplication::style();
        m_equipo = style->standardIcon(QStyle::SP_ComputerIcon);
        m_escritorio = style->standardIcon(QStyle::SP_DesktopIcon);
        m_papelera = style->standardIcon(QStyle::SP_TrashIcon);
        m_red = style->standardIcon(QStyle::SP_DriveNetIcon);
        m_unidad = style->standardIcon(QStyle::SP_DriveHDIcon);
        m_carpeta = style->standardIcon(QStyle::SP_DirIcon);
        m_archivo = style->standardIcon(QStyle::SP_FileIcon);
    }

    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Computer:
            return m_equipo;
        case Desktop:
            return m_escritorio;
        case Trashcan:
            return m_papelera;
        case Network:
            return m_red;
        case Drive:
            return m_unidad;
        case Folder:
            return m_carpeta;
        case File:
            break;
        }
        return m_archivo;
    }

    // What the file system says of the entry (its kind), never what the file holds.
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return m_unidad;
        return info.isDir() ? m_carpeta : m_archivo;
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("Unidad");
        if (info.isDir())
            return QStringLiteral("Carpeta");
        // By the name only: the database's companions ("-wal", "-shm") match no type.
        const QList<QMimeType> tipos = m_tipos.mimeTypesForFileName(info.fileName());
        if (!tipos.isEmpty() && !tipos.first().comment().isEmpty())
            return tipos.first().comment();
        const QString extension = info.suffix();
        return extension.isEmpty() ? QStringLiteral("Fichero")
                                   : QStringLiteral("Fichero ") + extension.toUpper();
    }

private:
    QMimeDatabase m_tipos;
    QIcon m_equipo, m_escritorio, m_papelera, m_red, m_unidad, m_carpeta, m_archivo;
};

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
    // The picker starts listing the folder it opens in before it can be given its icons: that
    // first folder is an empty one of its own, and the one asked for comes after the icons.
    const QTemporaryDir vacia;
    IconosPorNombre iconos;
    QFileDialog dialog(owner, request.title, vacia.isValid() ? vacia.path() : QDir::rootPath());
    // The desktop's own picker would learn types and thumbnails by reading the files.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A picker only picks: one that could delete or rename the open database's files (its log,
    // its shared-memory file, its key) would take them from under SQLite and every other program
    // working on it, behind a single question.
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setIconProvider(&iconos);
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
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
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
