// The database figures every later measurement starts from: opening and probing a full outbox,
// and the raw rate of single-row inserts into it.
#include "runtime/Clock.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "shell/mdoDB.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Outbox size used by the open/probe and checkpoint benchmarks, as the insert benchmark's second
// argument, and reported in their counters.
constexpr int kOutboxRows = 100000;

// The schema is read from the source tree on every call, and qFatal stops the whole run if the
// file cannot be opened, so no benchmark runs against a database without its tables.
QString schema()
{
    QFile f(QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the schema");
    return QString::fromUtf8(f.readAll());
}

// A database as a busy user has it: a few accounts and a full outbox.
QString makeDatabase(const QTemporaryDir &dir, const QString &name, int outboxRows)
{
    const QString path = dir.filePath(name);
    if (!db::createDatabase(path, schema()))
        qFatal("cannot create the database");
    db::Connection c;
    if (!c.open(path))
        qFatal("cannot open the database");
    // The three accounts and every outbox row are inserted inside one transaction and committed
    // together by t.commit().
    db::Transaction t(c);
    // Accounts 0, 1 and 2 are created, and only account 0 is the principal one; outbox rows use i
    // % 3, so each row refers to one of these accounts.
    for (int canal = 0; canal < 3; ++canal)
        c.execute(QStringLiteral("INSERT INTO Canales (Canal,Nombre,Principal,Remitente,remopc) "
                                 "VALUES (?,?,?,?,0)"),
                  {canal, QStringLiteral("Cuenta %1").arg(canal), canal == 0 ? 1 : 0,
                   QStringLiteral("Remite")});
    // Each row i is registered i seconds after this base, so Registro keeps rising: row 59 is at
    // 10:00:59 and row 3600 at 11:00:00. The subscriber is 00346 followed by i padded to 8 digits,
    // so i = 42 gives 0034600000042.
    const QDateTime when(QDate(2026, 1, 2), QTime(10, 0));
    for (int i = 0; i < outboxRows; ++i)
        c.execute(QStringLiteral("INSERT INTO envios (Registro,Canal,Abonado,Mensaje,intento) "
                                 "VALUES (?,?,?,?,?)"),
                  {when.addSecs(i), i % 3,
                   QStringLiteral("00346%1").arg(i, 8, 10, QLatin1Char('0')),
                   QStringLiteral("Mensaje de prueba número %1 con un texto de longitud habitual "
                                  "para un SMS, acentos incluidos: áéíóú ñ.")
                       .arg(i),
                   3});
    t.commit();
    return path;
}

// Start-up's database step on a full outbox: open the shared connection, probe the file.
void BM_OpenAndProbe(benchmark::State &state)
{
    QTemporaryDir dir;
    // Settings are pointed at a folder inside the temporary directory.
    runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
    const QString path = makeDatabase(dir, QStringLiteral("mensajes.mdb"), kOutboxRows);
    for (auto _ : state) {
        // The shared connection is closed first so every iteration times a real open. Because of
        // the &&, the probe is skipped when the open fails.
        cnBaseDatos().close();
        const bool ok = AbrirBaseDatos(path) && EsBaseDatosValida(path);
        if (!ok)
            state.SkipWithError("open or probe failed");
        benchmark::DoNotOptimize(ok);
    }
    // Closed before the temporary directory that holds the file is destroyed.
    cnBaseDatos().close();
    state.counters["outbox_rows"] = kOutboxRows;
}
// Ten repetitions, reporting only the aggregates (mean, median, spread) across them.
BENCHMARK(BM_OpenAndProbe)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly();

// One message queued at a time, each its own transaction, as a window queues what the user types.
void BM_InsertOutboxRowAutocommit(benchmark::State &state)
{
    QTemporaryDir dir;
    runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
    // range(0) comes from the Args below, so the benchmark runs once on an empty outbox (0) and
    // once on a full one (kOutboxRows).
    const QString path = makeDatabase(dir, QStringLiteral("mensajes.mdb"), state.range(0));
    if (!AbrirBaseDatos(path))
        qFatal("cannot open the database");
    const QString sql = QStringLiteral(
        "INSERT INTO envios (Registro,Canal,Abonado,Mensaje,intento) VALUES (?,?,?,?,?)");
    const QString text = QStringLiteral("Recordatorio: su cita es mañana a las 10:30. Responda NO "
                                        "para anularla.");
    qint64 i = 0;
    for (auto _ : state) {
        // No transaction surrounds this execute, so each timed iteration is a single-row insert.
        // The subscriber wraps every million rows: i = 1234567 gives 0034600234567.
        cnBaseDatos().execute(
            sql, {runtime::Clock::instance().now(), int(i % 3),
                  QStringLiteral("0034600%1").arg(i % 1000000, 6, 10, QLatin1Char('0')), text, 3});
        ++i;
    }
    cnBaseDatos().close();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertOutboxRowAutocommit)
    ->Arg(0)
    ->Arg(kOutboxRows)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The copy into the file that follows a committing routine, on a full outbox: a batch's reply
// applied (25 rows from the outbox to the history) and 25 rows queued, then the checkpoint alone.
void BM_CheckpointAfterCommit(benchmark::State &state)
{
    QTemporaryDir dir;
    runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
    const QString path = makeDatabase(dir, QStringLiteral("mensajes.mdb"), kOutboxRows);
    if (!AbrirBaseDatos(path))
        qFatal("cannot open the database");
    db::Connection &c = cnBaseDatos();
    const QDateTime when(QDate(2026, 1, 3), QTime(10, 0));
    qint64 i = 0;
    for (auto _ : state) {
        // The 25-row move to the history and the 25 new rows are kept out of the timing, so only
        // the checkpoint is measured. The outbox stays at kOutboxRows rows because 25 are removed
        // and 25 are added.
        state.PauseTiming();
        {
            db::Transaction t(c);
            // ORDER BY Id LIMIT 25 picks the same lowest-Id rows that the DELETE then removes,
            // since both run in the same transaction.
            c.execute(
                QStringLiteral("INSERT INTO HEnvios (Abonado,Registro,Mensaje,Resultado,Canal) "
                               "SELECT Abonado,?,Mensaje,'Mensaje enviado',Canal FROM envios "
                               "ORDER BY Id LIMIT 25"),
                {when});
            c.execute(QStringLiteral(
                "DELETE FROM envios WHERE Id IN (SELECT Id FROM envios ORDER BY Id LIMIT 25)"));
            // i carries over between iterations, so the second iteration queues rows 25 to 49 with
            // later times and new numbers.
            for (int k = 0; k < 25; ++k, ++i)
                c.execute(QStringLiteral("INSERT INTO envios (Registro,Canal,Abonado,Mensaje,"
                                         "intento) VALUES (?,?,?,?,3)"),
                          {when.addSecs(i), int(i % 3),
                           QStringLiteral("00347%1").arg(i, 8, 10, QLatin1Char('0')),
                           QStringLiteral("Mensaje de prueba número %1").arg(i)});
            t.commit();
        }
        state.ResumeTiming();
        // A failed checkpoint marks the run as skipped with an error.
        if (!c.checkpoint())
            state.SkipWithError("the checkpoint did not complete");
    }
    cnBaseDatos().close();
    state.counters["outbox_rows"] = kOutboxRows;
}
BENCHMARK(BM_CheckpointAfterCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Google Benchmark's Initialize strips the flags it recognises from argc/argv before
    // QCoreApplication receives them.
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
