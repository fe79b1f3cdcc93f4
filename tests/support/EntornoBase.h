#pragma once

#include "runtime/Clock.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A fresh program folder, settings folder and class registry, scripted dialogs and a clock
// standing still, for one test or benchmark; the database lives in the same folder. Only
// headers, so that benchmarks built without the tests can use it too.
struct EntornoBase
{
    QTemporaryDir dir;
    runtime::ScriptedDialogs dialogs;
    runtime::FixedClock clock;
    runtime::ScopedClock scopedClock{clock};

    explicit EntornoBase(const QDateTime &ahora) : clock(ahora)
    {
        runtime::setProgramFolder(dir.path());
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
        automation::registry::setPath(dir.filePath(QStringLiteral("cfg/classes.ini")));
    }
    ~EntornoBase() { cnBaseDatos().close(); }
    EntornoBase(const EntornoBase &) = delete;
    EntornoBase &operator=(const EntornoBase &) = delete;

    QString rutaBase() const { return dir.filePath(QStringLiteral("mensajes.mdb")); }

    // Opens a writable copy of a database file as the program's database.
    void copiarBase(const QString &origen)
    {
        const QString db = rutaBase();
        QFile::copy(origen, db);
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        if (!cnBaseDatos().open(db))
            qFatal("cannot open the test database");
        logModel().clear();
    }

    // Makes the program's database from a schema script and opens it.
    void crearBase(const QString &schema)
    {
        QFile script(schema);
        if (!script.open(QIODevice::ReadOnly) ||
            !db::createDatabase(rutaBase(), QString::fromUtf8(script.readAll())) ||
            !cnBaseDatos().open(rutaBase()))
            qFatal("cannot open the test database");
        logModel().clear();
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
