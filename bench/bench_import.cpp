// Import of 100,000 message lines against plain inserts of the same rows.
#include "BenchEnv.h"

#include "shell/mdoImport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLineas = 100000;

QString ficheroDePrueba(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("lineas.txt"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray bytes;
    for (int i = 0; i < kLineas; ++i)
        bytes += "1;6" + QByteArray::number(10000000 + i) + ";Mensaje de prueba numero " +
                 QByteArray::number(i) + " con acentos: canción\r\n";
    f.write(bytes);
    return path;
}

// The baseline: the outbox insert alone, one autocommit statement per row, as the import does.
void BM_RawInsert(benchmark::State &state)
{
    BenchEnv env;
    const QDateTime now = env.clock.now();
    qint64 i = 0;
    for (auto _ : state) {
        cnBaseDatos().execute(QStringLiteral("Insert Into envios (Registro,Canal,Abonado,Mensaje,"
                                             "intento) values (?,?,?,?,2)"),
                              {now, 1, QStringLiteral("0034610000000"),
                               QStringLiteral("Mensaje de prueba numero %1").arg(i++)});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawInsert)->Iterations(kLineas);

void BM_Import(benchmark::State &state)
{
    BenchEnv env;
    const QString fichero = ficheroDePrueba(env.dir);
    double crecimiento = 0, bytesLog = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.freshDatabase();
        cnBaseDatos().execute(QStringLiteral("insert into canales (canal, nombre, principal) "
                                             "values (1, 'Uno', 1)"));
        logModel().clear();
        const double antes = heapBytes();
        state.ResumeTiming();

        msImportar(fichero, false, false, QStringLiteral("-1"), false);

        state.PauseTiming();
        const double despues = heapBytes();
        crecimiento = despues - antes;
        logModel().clear();
        bytesLog = despues - heapBytes(); // what the log lines themselves held
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() !=
            kLineas) {
            state.SkipWithError("not every line was imported");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLineas);
    state.counters["heap_growth_MB"] = crecimiento / 1e6;
    state.counters["log_lines_MB"] = bytesLog / 1e6;
}
BENCHMARK(BM_Import)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
