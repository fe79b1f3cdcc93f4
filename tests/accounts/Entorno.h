#pragma once

#include "../support/EntornoBase.h"
#include "runtime/ShellOpen.h"

#include <QTest>

// Accounts to insert: number and principal flag of each.
using Filas = QList<std::pair<int, int>>;

// Every test starts with a fresh program folder, settings, database, dialogs and a fixed clock;
// addresses opened with the desktop's programs are recorded instead.
struct EntornoCuentas : EntornoBase
{
    QStringList abiertas;

    explicit EntornoCuentas(const QString &schema = {})
        : EntornoBase(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)))
    {
        runtime::setShellOpener([this](const QString &target) {
            abiertas << target;
            return true;
        });
        if (schema.isEmpty())
            copiarBase(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"));
        else
            crearBase(schema);
    }
    ~EntornoCuentas() { runtime::setShellOpener(nullptr); }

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
