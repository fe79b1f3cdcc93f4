/*
 * Runs an engine test against a simulated platform. The fixture starts the simulator with the
 * given accounts and platform version, aborts the process with qFatal if it does not run, points
 * the message and web host variables at it and sets the Tr Activo setting. Its helpers then write
 * rows that reach that simulator: accounts with encrypted passwords, outbox messages, and
 * programmed sends, each with a contact of its own.
 */
#pragma once

#include "Entorno.h"

#include "shell/Secrets.h"
#include "support/PlatformSim.h"
#include "support/Restaurar.h"

// An engine test against the substitute platform: accounts in the database point at it.
struct Plataforma : Entorno
{
    cvm::test::PlatformSim sim;
    // Declared after sim, so they exist once the simulator does; the constructor body gives them
    // its addresses.
    cvm::test::VariableEntorno hostMensajes{"CVM_MESSAGE_HOST", std::nullopt};
    cvm::test::VariableEntorno hostWeb{"CVM_WEB_HOST", std::nullopt};

    // By default one account, user and password both "demo", on platform version "325".
    explicit Plataforma(const QList<cvm::test::SimAccount> &cuentas = {cvm::test::SimAccount::named(
                            QStringLiteral("demo"), QStringLiteral("demo"))},
                        const QString &version = QStringLiteral("325"))
        : sim(cuentas, opciones(version))
    {
        if (!sim.isRunning())
            qFatal("platform-sim: %s", qPrintable(sim.errorString()));
        // Messages go to the bare host, the web side to the full URL with its scheme.
        hostMensajes.poner(sim.host().toUtf8());
        hostWeb.poner(sim.url().toUtf8());
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
    }

    static cvm::test::PlatformSim::Options opciones(const QString &version)
    {
        cvm::test::PlatformSim::Options o;
        o.version = version;
        return o;
    }

    // An account of the database on the simulator; the host without scheme, as the editor
    // stores it.
    void cuenta(int canal, const QString &usuario, const QString &clave, int principal = 0,
                const QString &remitente = {}, int remopc = 0, const QString &nombre = {})
    {
        // Port 80 and a length of 160 are fixed. The password is stored encrypted, and the name
        // defaults to "Cuenta_" plus the user, e.g. "Cuenta_demo".
        exec(QStringLiteral("insert into canales (Canal, Nombre, MaxMen, Host, Puerto, Usuario, "
                            "Clave, Saldo, Principal, Remitente, remopc, tini, tfin, imptextos) "
                            "values (?,?,160,?,80,?,?,0,?,?,?,'','',0)"),
             {canal, nombre.isEmpty() ? QStringLiteral("Cuenta_") + usuario : nombre, sim.host(),
              usuario, Secrets::encrypt(clave), principal, remitente, remopc});
    }

    static qint64 encolar(int canal, const QString &abonado, const QString &mensaje)
    {
        exec(QStringLiteral("insert into envios (Registro, Canal, Abonado, Mensaje, intento) "
                            "values ('2026-12-01 09:00:00', ?, ?, ?, 2)"),
             {canal, abonado, mensaje});
        // Returns the id of the outbox row just inserted, so a test can refer to that message.
        return cnBaseDatos().lastInsertId();
    }

    // Programmed sends `primero` to `ultimo`, each to a number and contact of its own
    // (0034699000002, "P2"...), those after send 1 copies of it: a pass with as many sends due
    // lasts many turns.
    static void copiasDelProgramado(int primero, int ultimo)
    {
        for (int codigo = primero; codigo <= ultimo; ++codigo) {
            // Pads the code to six digits: code 2 gives "0034699000002".
            const QString numero = QStringLiteral("0034699%1").arg(codigo, 6, 10, QLatin1Char('0'));
            // Code 1 must already be in Automaticos: every later code copies its schedule.
            if (codigo > 1)
                exec(QStringLiteral(
                         "insert into Automaticos (Codigo, Nombre, TareaProgramada, Hora, "
                         "Periodicidad, FechaIni, FechaFin, Cada) select ?, Nombre, "
                         "TareaProgramada, Hora, Periodicidad, FechaIni, FechaFin, Cada "
                         "from Automaticos where Codigo = 1"),
                     {codigo});
            exec(QStringLiteral("insert into Abonados (Codigo, Alias, Canal) values (?, ?, 1)"),
                 {numero, QStringLiteral("P%1").arg(codigo)});
            exec(QStringLiteral("insert into AboAuto (Automatico, Abonado, Mensaje) values (?, ?, "
                                "'x')"),
                 {codigo, numero});
        }
    }
};
