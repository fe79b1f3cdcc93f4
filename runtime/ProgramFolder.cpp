#include "runtime/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace runtime {
namespace {
QString &overrideFolder()
{
    static QString f;
    return f;
}

// Installed, the executable's folder holds only executables and the program's files sit in its
// data folder, found from the executable's folder by the same relative path as at install time.
QString installedFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" CVM_INSTALLED_DATA_FROM_BIN));
}
} // namespace

bool isInstalled()
{
    return QFileInfo::exists(installedFolder() + QStringLiteral("/mensajes.mdb"));
}

QString programFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return isInstalled() ? installedFolder() : QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString &folder)
{
    overrideFolder() = folder;
}

bool isWritable(const QFileInfo &info)
{
    return info.isWritable() &&
           (info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

QString writableProgramFolder()
{
    const QString folder = programFolder();
    if (isWritable(QFileInfo(folder)) && (!overrideFolder().isEmpty() || !isInstalled()))
        return folder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(data);
    return data;
}

} // namespace runtime
