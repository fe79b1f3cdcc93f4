// One 500-message batch against platform-sim on loopback. The wait for the next clock second is
// left out (fixed clock). The history and outbox writes inside the batch are timed by SQLite's
// statement profile and set against the same statements run alone.
#include "BenchEnv.h"

#include "sending/mdoSendQuadrel.h"
#include "shell/Secrets.h"
#include "support/PlatformSim.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLote = 500;

struct Escrituras
{
    qint64 ns = 0;
};

int perfil(unsigned, void *ctx, void *p, void *x)
{
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
    const QByteArray s = QByteArray(sql ? sql : "").trimmed().toLower();
    if (s.startsWith("insert into henvios") || s.startsWith("delete from envios") ||
        s.startsWith("update envios") || s.startsWith("begin") || s.startsWith("commit"))
        static_cast<Escrituras *>(ctx)->ns += *static_cast<qint64 *>(x);
    return 0;
}

void encolar()
{
    db::Transaction t(cnBaseDatos());
    for (int i = 0; i < kLote; ++i)
        cnBaseDatos().execute(
            QStringLiteral("insert into envios (Registro, Canal, Abonado, Mensaje, intento) values "
                           "('2026-12-01 09:00:00', 1, ?, ?, 2)"),
            {QStringLiteral("6%1").arg(10000000 + i),
             QStringLiteral("Mensaje de prueba numero %1").arg(i)});
    t.commit();
}

void BM_Batch(benchmark::State &state)
{
    BenchEnv env;
    cvm::test::PlatformSim sim(
        {cvm::test::SimAccount::named(QStringLiteral("demo"), QStringLiteral("demo"), 1000000000)});
    if (!sim.isRunning()) {
        state.SkipWithError("platform-sim did not start");
        return;
    }
    cnBaseDatos().execute(QStringLiteral("update opciones set maxlote = ?"), {kLote});
    cnBaseDatos().execute(QStringLiteral("insert into canales (Canal, Nombre, Host, Usuario, "
                                         "Clave, Principal) values (1, 'Bench', ?, 'demo', ?, 1)"),
                          {sim.host(), Secrets::encrypt(QStringLiteral("demo"))});
    Escrituras escrituras;
    sqlite3_trace_v2(cnBaseDatos().handle(), SQLITE_TRACE_PROFILE, perfil, &escrituras);
    qint64 total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        encolar();
        sim.reset();
        logModel().clear();
        escrituras.ns = 0;
        state.ResumeTiming();

        SendMessageCanal(1);

        state.PauseTiming();
        total += escrituras.ns;
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() != 0) {
            state.SkipWithError(qPrintable(logModel().lines().join(QLatin1Char('\n'))));
            break;
        }
        cnBaseDatos().execute(QStringLiteral("delete from HEnvios"));
        state.ResumeTiming();
    }
    sqlite3_trace_v2(cnBaseDatos().handle(), 0, nullptr, nullptr);
    state.counters["writes_ms"] = double(total) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_Batch)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same history inserts and outbox deletes, one transaction per message, nothing else.
void BM_WritesAlone(benchmark::State &state)
{
    BenchEnv env;
    db::Connection &cn = cnBaseDatos();
    Escrituras escrituras;
    sqlite3_trace_v2(cn.handle(), SQLITE_TRACE_PROFILE, perfil, &escrituras);
    qint64 total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        encolar();
        const db::Recordset filas = cn.query(QStringLiteral("select Id, Abonado, Mensaje from "
                                                            "envios"));
        escrituras.ns = 0;
        state.ResumeTiming();

        for (const QVariantList &f : filas.rows()) {
            db::Transaction t(cn);
            cn.execute(QStringLiteral("insert into HEnvios (Abonado,Registro,Mensaje,Resultado,"
                                      "Canal,crem) Values (?,?,?,?,?,?)"),
                       {QStringLiteral("0034") + f.at(1).toString(), env.clock.now(), f.at(2),
                        QStringLiteral("Mensaje enviado"), 1, QStringLiteral("Bench")});
            cn.execute(QStringLiteral("delete from envios where id = ?"), {f.at(0)});
            t.commit();
        }

        state.PauseTiming();
        total += escrituras.ns;
        cn.execute(QStringLiteral("delete from HEnvios"));
        state.ResumeTiming();
    }
    sqlite3_trace_v2(cn.handle(), 0, nullptr, nullptr);
    state.counters["writes_ms"] = double(total) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_WritesAlone)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
