#pragma once

#include "runtime/Clock.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Every test starts with a fresh program folder, settings, database, dialogs and a fixed clock.
struct Entorno
{
    QTemporaryDir dir;
    runtime::ScriptedDialogs dialogs;
    runtime::FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 44, 32))};
    runtime::ScopedClock scopedClock{clock};

    Entorno()
    {
        runtime::setProgramFolder(dir.path());
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
        automation::registry::setPath(dir.filePath(QStringLiteral("cfg/classes.ini")));
        const QString db = dir.filePath(QStringLiteral("mensajes.mdb"));
        QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), db);
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        if (!cnBaseDatos().open(db))
            qFatal("cannot open the test database");
        logModel().clear();
    }
    ~Entorno() { cnBaseDatos().close(); }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return f.fileName();
    }

    // Log lines without their date and time.
    static QStringList log()
    {
        QStringList out;
        for (const QString &line : logModel().lines())
            out << line.mid(line.indexOf(QStringLiteral(" - ")) + 3);
        return out;
    }

    static void exec(const QString &sql, const QVariantList &params = {})
    {
        cnBaseDatos().execute(sql, params);
    }
    static QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        return cnBaseDatos().scalar(sql, params);
    }
    // Rows of a query, each as its fields joined by "|".
    static QStringList rows(const QString &sql)
    {
        QStringList out;
        const db::Recordset rs = cnBaseDatos().query(sql);
        for (const QVariantList &row : rs.rows()) {
            QStringList f;
            for (const QVariant &v : row)
                f << v.toString();
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }
};
