#pragma once

#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"
#include "tests/support/FolderDigests.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Every test starts with a fresh program folder, settings folder, dialogs and log, and no
// shared connection.
struct ShellFixture
{
    QTemporaryDir dir;
    runtime::ScriptedDialogs dialogs;

    ShellFixture()
    {
        runtime::setProgramFolder(dir.path());
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
        cnBaseDatos().close();
        logModel().clear();
    }
    ~ShellFixture()
    {
        cnBaseDatos().close();
        runtime::setProgramFolder({});
        runtime::Settings::setFolder({});
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A database made from a script of the source tree (resources/schema.sql,
    // tests/fixtures/old-schema.sql), plus any statements of the test's own.
    QString makeDatabase(const QString &name, const QString &script, const QString &extra = {})
    {
        QFile f(QStringLiteral(CVM_SOURCE_DIR "/") + script);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        const QString target = path(name);
        QString reason;
        if (!db::createDatabase(target, QString::fromUtf8(f.readAll()) + extra, &reason))
            qFatal("cannot make %s: %s", qPrintable(target), qPrintable(reason));
        return target;
    }

    // The database the build ships, copied writable to `database`.
    static bool copiarBaseEntregada(const QString &database)
    {
        if (!QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), database))
            return false;
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
        return true;
    }

    // The environment for the real program started on this folder's settings, which name
    // `database` as its database.
    QProcessEnvironment entornoPrograma(const QString &database) const
    {
        const QString config = path(QStringLiteral("cfg"));
        QDir().mkpath(config);
        {
            QSettings settings(config + QStringLiteral("/Corvane Dadovezo SMS.ini"),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("BD/Path"), database);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CVM_CONFIG_DIR"), config);
        env.insert(QStringLiteral("CVM_CLASS_REGISTRY"), config + QStringLiteral("/classes.ini"));
        return env;
    }

    // The folder's files (or a database and its companions, by prefix) with their digests.
    QMap<QString, QByteArray> snapshot(const QString &prefix = {}) const
    {
        return folderDigests(dir.path(), prefix);
    }

    // Log lines without their date and time.
    static QStringList log()
    {
        QStringList out;
        for (const QString &line : logModel().lines())
            out << line.mid(line.indexOf(QStringLiteral(" - ")) + 3);
        return out;
    }
};

// Rows of a query, each as its fields joined by "|", in the order the query gives.
inline QStringList rowsOf(db::Connection &c, const QString &sql)
{
    QStringList out;
    const db::Recordset rs = c.query(sql);
    for (const QVariantList &row : rs.rows()) {
        QStringList fields;
        for (const QVariant &v : row)
            fields << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}
