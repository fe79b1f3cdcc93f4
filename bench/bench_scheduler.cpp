// A tick's due-run pass over the programmed sends: with nothing due, and with many due at once.
#include "BenchEnv.h"

#include "scheduler/clsTareasPendientes.h"

namespace {

// Sends numbered from 1, daily at the given time, each with `recipients` messages to contacts
// that exist, none queued yet.
void programar(int sends, int recipients, const QString &hora)
{
    db::Connection &c = cnBaseDatos();
    db::Transaction t(c);
    for (int r = 0; r < recipients; ++r)
        c.execute(QStringLiteral("insert or ignore into Abonados (Codigo,Alias,Canal) "
                                 "values (?,?,1)"),
                  {QStringLiteral("00346%1").arg(r, 8, 10, QLatin1Char('0')),
                   QStringLiteral("Contacto %1").arg(r)});
    for (int s = 1; s <= sends; ++s) {
        c.execute(QStringLiteral("insert into Automaticos (Codigo,Nombre,TareaProgramada,Hora,"
                                 "Periodicidad,FechaIni,FechaFin,Cada) "
                                 "values (?,?,1,?,1,'2026-01-01 00:00:00',"
                                 "'9999-12-31 00:00:00',1)"),
                  {s, QStringLiteral("Envío Múltiple nº %1").arg(s),
                   QStringLiteral("1899-12-30 %1:00").arg(hora)});
        for (int r = 0; r < recipients; ++r)
            c.execute(
                QStringLiteral("insert into AboAuto (Automatico,Abonado,Mensaje) "
                               "values (?,?,?)"),
                {s, QStringLiteral("00346%1").arg(r, 8, 10, QLatin1Char('0')),
                 QStringLiteral("Recordatorio de la cita de mañana a las 10:00 (%1)").arg(s)});
    }
    t.commit();
}

// Every tick with nothing due: 1,000 scheduled sends, all of them later today.
void BM_ReLoadNothingDue(benchmark::State &state)
{
    BenchEnv env;
    programar(int(state.range(0)), 1, QStringLiteral("11:00"));
    for (auto _ : state) {
        const qint16 due = clsTareasPendientes().ReLoad();
        if (due != 0)
            state.SkipWithError("something was due");
    }
    state.counters["sends"] = double(state.range(0));
}
BENCHMARK(BM_ReLoadNothingDue)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The tick at which 100 sends of 100 recipients come due together.
void BM_ReLoadAllDue(benchmark::State &state)
{
    BenchEnv env;
    env.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 20)));
    programar(int(state.range(0)), int(state.range(1)), QStringLiteral("10:00"));
    for (auto _ : state) {
        state.PauseTiming();
        cnBaseDatos().execute(QStringLiteral("delete from envios"));
        cnBaseDatos().execute(QStringLiteral("update Automaticos set UltimaTarea=NULL"));
        // Every iteration is the first pass after 10:00, the previous one a minute before.
        clsTareasPendientes::VigilarDesde(QDateTime());
        state.ResumeTiming();
        const qint16 due = clsTareasPendientes().ReLoad();
        if (due != state.range(0))
            state.SkipWithError("not every send was due");
    }
    const qint64 queued =
        cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toLongLong();
    state.counters["rows_queued"] = double(queued);
}
BENCHMARK(BM_ReLoadAllDue)
    ->Args({100, 100})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
