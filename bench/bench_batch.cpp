// One 500-message batch against platform-sim on loopback. The wait for the next clock second is
// left out (fixed clock). The history and outbox writes inside the batch are timed by SQLite's
// statement profile and set against the same statements run alone.
#include "BenchPlataforma.h"

#include "runtime/Settings.h"
#include "sending/RespuestasPendientes_p.h"
#include "sending/mdoSendQuadrel.h"
#include "support/Ciclo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

// Used both as the account's batch limit in preparar and as the number of messages queued each
// round, so the whole outbox fits within that limit.
constexpr int kLote = 500;

// A running total of the nanoseconds that SQLite's profile reports for the matched write
// statements.
struct Escrituras
{
    qint64 ns = 0;
};

// Profile callback: P is the statement that just finished and X its run time in nanoseconds. The
// SQL is trimmed and lowercased before matching, so "  INSERT INTO HEnvios ..." counts while
// "insert into envios ..." from queueing does not. A statement with no text matches nothing. Only
// profile events are registered, so the first argument is not checked.
int perfil(unsigned, void *ctx, void *p, void *x)
{
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
    const QByteArray s = QByteArray(sql ? sql : "").trimmed().toLower();
    if (s.startsWith("insert into henvios") || s.startsWith("delete from envios") ||
        s.startsWith("update envios") || s.startsWith("begin") || s.startsWith("commit"))
        static_cast<Escrituras *>(ctx)->ns += *static_cast<qint64 *>(x);
    return 0;
}

// Times one loteEntero call per round with 500 messages queued. Queueing, the simulator reset,
// clearing the log and the checks all run with timing paused.
void BM_Batch(benchmark::State &state)
{
    BenchEnv env;
    BenchPlataforma plataforma;
    if (!plataforma.preparar(state, kLote))
        return;
    Escrituras escrituras;
    // The hook is registered once for the whole run and points at the local escrituras, so it is
    // taken off again before this function returns.
    sqlite3_trace_v2(cnBaseDatos().handle(), SQLITE_TRACE_PROFILE, perfil, &escrituras);
    qint64 total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        encolarLote(kLote);
        plataforma.sim.reset();
        logModel().clear();
        // Zeroed after encolarLote has run its own transaction, so only the batch's writes are
        // summed.
        escrituras.ns = 0;
        state.ResumeTiming();

        // The only step inside the timing.
        loteEntero(1);

        state.PauseTiming();
        total += escrituras.ns;
        // Every queued message must have left the outbox. Otherwise this round's log becomes the
        // skip reason and the loop stops.
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() != 0) {
            state.SkipWithError(qPrintable(logModel().lines().join(QLatin1Char('\n'))));
            break;
        }
        // Emptying the history keeps the table the same size every round. The round's total is
        // already taken, and this delete matches neither filtered prefix.
        cnBaseDatos().execute(QStringLiteral("delete from HEnvios"));
        state.ResumeTiming();
    }
    sqlite3_trace_v2(cnBaseDatos().handle(), 0, nullptr, nullptr);
    // Average write time per round in ms: 200,000,000 ns summed over 20 rounds gives 10 ms.
    state.counters["writes_ms"] = double(total) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_Batch)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same history inserts and outbox deletes, one transaction per message, nothing else.
void BM_WritesAlone(benchmark::State &state)
{
    // No simulator here: the outbox rows are read and written back as history directly.
    BenchEnv env;
    db::Connection &cn = cnBaseDatos();
    Escrituras escrituras;
    sqlite3_trace_v2(cn.handle(), SQLITE_TRACE_PROFILE, perfil, &escrituras);
    qint64 total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        encolarLote(kLote);
        // Read before timing resumes; each row holds Id, Abonado and Mensaje at indexes 0, 1 and
        // 2.
        const db::Recordset filas = cn.query(QStringLiteral("select Id, Abonado, Mensaje from "
                                                            "envios"));
        // Zeroed after the rows are queued and read, so neither the queue's transaction nor this
        // select is counted.
        escrituras.ns = 0;
        state.ResumeTiming();

        // One transaction per message, history insert before outbox delete, using statement texts
        // the profile filter matches.
        for (const QVariantList &f : filas.rows()) {
            db::Transaction t(cn);
            // The history number gets the 0034 prefix: Abonado 610000000 is stored as
            // 0034610000000.
            cn.execute(QStringLiteral("insert into HEnvios (Abonado,Registro,Mensaje,Resultado,"
                                      "Canal,crem) Values (?,?,?,?,?,?)"),
                       {QStringLiteral("0034") + f.at(1).toString(), env.clock.now(), f.at(2),
                        QStringLiteral("Mensaje enviado"), 1, QStringLiteral("Bench")});
            cn.execute(QStringLiteral("delete from envios where id = ?"), {f.at(0)});
            t.commit();
        }

        state.PauseTiming();
        // Taken before the cleanup, so the history delete below stays out of the total.
        total += escrituras.ns;
        cn.execute(QStringLiteral("delete from HEnvios"));
        state.ResumeTiming();
    }
    sqlite3_trace_v2(cn.handle(), 0, nullptr, nullptr);
    state.counters["writes_ms"] = double(total) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_WritesAlone)->Iterations(20)->Unit(benchmark::kMillisecond);

// The reply's transaction inside a 500-message batch, from its BEGIN to the end of its COMMIT:
// every statement and everything the program does between them.
struct Aplicacion
{
    // Clock started once per benchmark; inicio and fin are nanoseconds read from it, and -1 means
    // the mark was not seen this round.
    QElapsedTimer reloj;
    qint64 inicio = -1;
    qint64 fin = -1;
};

// Trace callback: a STMT event fires as a statement starts and a PROFILE event as it ends. The
// first BEGIN after a reset sets inicio. Every COMMIT end overwrites fin, so the last one wins.
// Uppercasing lets "begin" match, and "BEGIN IMMEDIATE" matches by prefix too.
int marcarAplicacion(unsigned tipo, void *ctx, void *p, void *)
{
    auto *a = static_cast<Aplicacion *>(ctx);
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
    const QByteArray s = QByteArray(sql ? sql : "").trimmed().toUpper();
    if (tipo == SQLITE_TRACE_STMT && s.startsWith("BEGIN") && a->inicio < 0)
        a->inicio = a->reloj.nsecsElapsed();
    else if (tipo == SQLITE_TRACE_PROFILE && s.startsWith("COMMIT"))
        a->fin = a->reloj.nsecsElapsed();
    return 0;
}

// Manual time: each round reports only fin minus inicio, so queueing and the checks need no
// pausing. A BEGIN at 3,000,000 ns and a COMMIT ending at 4,500,000 ns give 1.5 ms.
void BM_ApplyReply500(benchmark::State &state)
{
    BenchEnv env;
    BenchPlataforma plataforma;
    if (!plataforma.preparar(state, kLote))
        return;
    Aplicacion a;
    a.reloj.start();
    // Both events are requested, because the start mark comes from STMT and the end mark from
    // PROFILE.
    sqlite3_trace_v2(cnBaseDatos().handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE,
                     marcarAplicacion, &a);
    for (auto _ : state) {
        encolarLote(kLote);
        plataforma.sim.reset();
        logModel().clear();
        // Reset after encolarLote, so its transaction cannot set the marks.
        a.inicio = a.fin = -1;
        loteEntero(1);
        // A round with either mark missing, or with messages still queued, stops the run with the
        // log as the reason.
        if (a.inicio < 0 || a.fin < 0 ||
            cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() != 0) {
            state.SkipWithError(qPrintable(logModel().lines().join(QLatin1Char('\n'))));
            break;
        }
        state.SetIterationTime(double(a.fin - a.inicio) / 1e9);
        cnBaseDatos().execute(QStringLiteral("delete from HEnvios"));
    }
    sqlite3_trace_v2(cnBaseDatos().handle(), 0, nullptr, nullptr);
}
BENCHMARK(BM_ApplyReply500)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The statements of such a reply alone in one transaction: a history row and an outbox delete
// per message, and the account row.
void BM_ApplyStatementsAlone(benchmark::State &state)
{
    // Times one transaction holding a delete and an insert per message, then the single account
    // update. The time is read from its own clock around the inner block.
    BenchEnv env;
    db::Connection &cn = cnBaseDatos();
    for (auto _ : state) {
        encolarLote(kLote);
        const db::Recordset filas =
            cn.query(QStringLiteral("select Id, Abonado, Mensaje from envios"));
        QElapsedTimer reloj;
        reloj.start();
        {
            db::Transaction t(cn);
            for (const QVariantList &f : filas.rows()) {
                cn.execute(QStringLiteral("delete from envios where id = ?"), {f.at(0)});
                cn.execute(QStringLiteral("insert into HEnvios (Abonado,Registro,Mensaje,"
                                          "Resultado,Canal,crem) Values (?,?,?,?,?,?)"),
                           {QStringLiteral("0034") + f.at(1).toString(), env.clock.now(), f.at(2),
                            QStringLiteral("Mensaje enviado"), 1, QStringLiteral("Bench")});
            }
            // One update of account 1's row ends the transaction, after all 500 message pairs.
            cn.execute(QStringLiteral("Update canales set saldo=?, Remitente=?, movil=? Where "
                                      "canal = ?"),
                       {1000, QString(), QStringLiteral("0034600000000"), 1});
            t.commit();
        }
        state.SetIterationTime(double(reloj.nsecsElapsed()) / 1e9);
        cn.execute(QStringLiteral("delete from HEnvios"));
    }
}
BENCHMARK(BM_ApplyStatementsAlone)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A cycle whose reply takes 5 seconds: how long the event loop ever waits meanwhile.
void BM_CycleSlowReply(benchmark::State &state)
{
    // Runs cicloEntero with 500 messages queued while the simulator delays its reply.
    // PausaMasLarga's 5 ms timer ticks only while the event loop runs, so a long gap means the
    // loop was held.
    BenchEnv env;
    BenchPlataforma plataforma;
    if (!plataforma.preparar(state, kLote))
        return;
    runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
    PausaMasLarga pausas;
    for (auto _ : state) {
        encolarLote(kLote);
        plataforma.sim.reset();
        plataforma.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 5000}});
        // empezar does not clear the worst gap, so longest_pause_ms is the worst across both
        // rounds.
        pausas.empezar();
        cicloEntero();
        pausas.parar();
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() != 0) {
            state.SkipWithError(qPrintable(logModel().lines().join(QLatin1Char('\n'))));
            break;
        }
        cnBaseDatos().execute(QStringLiteral("delete from HEnvios"));
    }
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_CycleSlowReply)->Iterations(2)->Unit(benchmark::kMillisecond);

// What keeping a 500-message reply before its first write costs the batch: the program's own
// store writes it whole beside the database, synced to disk, then removes it once the database
// holds it.
void BM_KeepReply500(benchmark::State &state)
{
    // No send happens here. One reply of 500 accepted items is built once. Each round saves it
    // under this database's path, then saves again with the list emptied.
    BenchEnv env;
    const QString base = env.rutaBase();
    quadrel::Respuesta r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.base = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.canal = 1;
    r.canalCuenta = 1;
    r.crem = QStringLiteral("Bench");
    r.cuenta = true;
    r.saldo = 1000;
    r.movil = QStringLiteral("0034600000000");
    for (int i = 0; i < kLote; ++i) {
        quadrel::ItemRespuesta item;
        // Item ids run from 1000 to 1499, and numbers from 0034610000000, one per message.
        item.id = 1000 + i;
        item.destino = QStringLiteral("00346%1").arg(10000000 + i);
        item.mensaje = QStringLiteral("Mensaje de prueba numero %1").arg(i);
        item.comentario = QStringLiteral("Mensaje enviado");
        item.aceptado = true;
        r.items << item;
    }
    for (auto _ : state) {
        // Before the first save, the pending list for this path holds exactly this one reply.
        quadrel::pendientes()[base] = {r};
        // guardarPendientes returns error text on failure; any failure stops the run with that
        // text.
        if (const auto error = quadrel::guardarPendientes(base)) {
            state.SkipWithError(qPrintable(*error));
            break;
        }
        // The second save, with nothing pending for the path, is timed too.
        quadrel::pendientes()[base].clear();
        if (const auto error = quadrel::guardarPendientes(base)) {
            state.SkipWithError(qPrintable(*error));
            break;
        }
    }
    // Drops the path's entry so it does not outlive this benchmark.
    quadrel::pendientes().remove(base);
}
BENCHMARK(BM_KeepReply500)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

// No windows: runBenchmarks creates only a core application.
int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
