#include "runtime/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace runtime {
namespace {
QString &overrideFolder()
{
    static QString f;
    return f;
}
} // namespace

QString programFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString &folder)
{
    overrideFolder() = folder;
}

QString writableProgramFolder()
{
    const QString folder = programFolder();
    if (QFileInfo(folder).isWritable())
        return folder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(data);
    return data;
}

} // namespace runtime
