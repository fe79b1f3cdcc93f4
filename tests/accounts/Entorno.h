#pragma once

#include "runtime/Clock.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/ShellOpen.h"
#include "runtime/automation.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Accounts to insert: number and principal flag of each.
using Filas = QList<std::pair<int, int>>;

// Every test starts with a fresh program folder, settings, database, dialogs and a fixed clock;
// addresses opened with the desktop's programs are recorded instead.
struct EntornoCuentas
{
    QTemporaryDir dir;
    runtime::ScriptedDialogs dialogs;
    runtime::FixedClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0))};
    runtime::ScopedClock scopedClock{clock};
    QStringList abiertas;

    explicit EntornoCuentas(const QString &schema = {})
    {
        runtime::setProgramFolder(dir.path());
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
        // The library is found next to the test programs.
        automation::registry::setPath(dir.filePath(QStringLiteral("cfg/classes.ini")));
        runtime::setShellOpener([this](const QString &target) {
            abiertas << target;
            return true;
        });
        const QString db = dir.filePath(QStringLiteral("mensajes.mdb"));
        if (schema.isEmpty()) {
            QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), db);
            QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
            if (!cnBaseDatos().open(db))
                qFatal("cannot open the test database");
        } else {
            QFile script(schema);
            if (!script.open(QIODevice::ReadOnly) ||
                !db::createDatabase(db, QString::fromUtf8(script.readAll())) ||
                !cnBaseDatos().open(db))
                qFatal("cannot open the test database");
        }
        logModel().clear();
    }
    ~EntornoCuentas()
    {
        cnBaseDatos().close();
        runtime::setShellOpener(nullptr);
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
    static void cuentas(const Filas &filas)
    {
        for (const auto &[canal, principal] : filas)
            exec(QStringLiteral("insert into canales (canal, nombre, usuario, principal, saldo) "
                                "values (?, ?, ?, ?, 5)"),
                 {canal, QStringLiteral("Cuenta%1").arg(canal), QStringLiteral("u%1").arg(canal),
                  principal});
    }
    static QString principales()
    {
        return rows(QStringLiteral("select canal from canales where principal=1 order by canal"))
            .join(QLatin1Char(','));
    }
};
