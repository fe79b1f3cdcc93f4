#pragma once

#include "BenchEnv.h"

#include "shell/Secrets.h"
#include "support/PlatformSim.h"

// platform-sim with one account of unlimited credit, for the database's main account.
struct BenchPlataforma
{
    cvm::test::PlatformSim sim{
        {cvm::test::SimAccount::named(QStringLiteral("demo"), QStringLiteral("demo"), 1000000000)}};

    // Account 1 on the running simulator, sending batches of up to `lote` messages; a simulator
    // that did not start skips the benchmark.
    bool preparar(benchmark::State &state, int lote)
    {
        if (!sim.isRunning()) {
            state.SkipWithError("platform-sim did not start");
            return false;
        }
        cnBaseDatos().execute(QStringLiteral("update opciones set maxlote = ?"), {lote});
        cnBaseDatos().execute(
            QStringLiteral("insert into canales (Canal, Nombre, Host, Usuario, Clave, Principal) "
                           "values (1, 'Bench', ?, 'demo', ?, 1)"),
            {sim.host(), Secrets::encrypt(QStringLiteral("demo"))});
        return true;
    }
};

// `cuantos` messages queued on account 1 in one transaction, each to its own number.
inline void encolarLote(int cuantos)
{
    db::Transaction t(cnBaseDatos());
    for (int i = 0; i < cuantos; ++i)
        cnBaseDatos().execute(
            QStringLiteral("insert into envios (Registro, Canal, Abonado, Mensaje, intento) values "
                           "('2026-12-01 09:00:00', 1, ?, ?, 2)"),
            {QStringLiteral("6%1").arg(10000000 + i),
             QStringLiteral("Mensaje de prueba numero %1").arg(i)});
    t.commit();
}
