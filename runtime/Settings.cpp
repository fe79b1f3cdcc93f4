#include "runtime/Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace runtime::Settings {
namespace {

QString &overrideFolder()
{
    static QString f;
    return f;
}

QString fullKey(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

QSettings store()
{
    return QSettings(filePath(), QSettings::IniFormat);
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The store holds the access password's hash and what the program knows of its user: it is
// created readable by its owner only, and a store left readable by others is closed up at the
// next write. QSettings keeps the mode of the file it rewrites.
void createPrivately()
{
    QDir().mkpath(folder());
    QFile f(filePath());
    if (!f.exists())
        f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
}

void closeUp()
{
    const QString path = filePath();
    if (QFile::exists(path) && QFile::permissions(path) != kOwnerOnly)
        QFile::setPermissions(path, kOwnerOnly);
}

} // namespace

QString folder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    const QByteArray env = qgetenv("CVM_CONFIG_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QLatin1String(kApplication);
}

void setFolder(const QString &f)
{
    overrideFolder() = f;
}

QString filePath()
{
    return folder() + QLatin1Char('/') + QLatin1String(kApplication) + QStringLiteral(".ini");
}

QString get(const QString &section, const QString &key, const QString &defaultValue)
{
    const QVariant v = store().value(fullKey(section, key));
    return v.isValid() ? v.toString() : defaultValue;
}

void set(const QString &section, const QString &key, const QString &value)
{
    createPrivately();
    QSettings s = store();
    // Every write is flushed to disk; a value that is already there costs nothing to keep.
    const QVariant current = s.value(fullKey(section, key));
    if (current.isValid() && current.toString() == value)
        return;
    s.setValue(fullKey(section, key), value);
    s.sync();
    closeUp();
}

void remove(const QString &section, const QString &key)
{
    QSettings s = store();
    s.remove(fullKey(section, key));
    s.sync();
    closeUp();
}

bool contains(const QString &section, const QString &key)
{
    return store().contains(fullKey(section, key));
}

} // namespace runtime::Settings
