// Import of message lines against plain inserts of the same rows, and what the windows meet while
// a large one stores its lines.
#include "BenchEnv.h"

#include "sending/Outbox.h"
#include "shell/mdoImport.h"
#include "support/Ciclo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLineas = 100000;

QString ficheroDePrueba(const QTemporaryDir &dir, int lineas = kLineas)
{
    const QString path = dir.filePath(QStringLiteral("lineas.txt"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray bytes;
    for (int i = 0; i < lineas; ++i)
        bytes += "1;6" + QByteArray::number(10000000 + i) + ";Mensaje de prueba numero " +
                 QByteArray::number(i) + " con acentos: canción\r\n";
    f.write(bytes);
    return path;
}

// An empty database with the principal account every line without one goes to.
void baseConCuenta(BenchEnv &env)
{
    env.freshDatabase();
    cnBaseDatos().execute(QStringLiteral("insert into canales (canal, nombre, principal) "
                                         "values (1, 'Uno', 1)"));
    logModel().clear();
}

bool todasImportadas(int lineas)
{
    return cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() == lineas;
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
        baseConCuenta(env);
        const double antes = heapBytes();
        state.ResumeTiming();

        importacionEntera(fichero, false, false, QStringLiteral("-1"), false);

        state.PauseTiming();
        const double despues = heapBytes();
        crecimiento = despues - antes;
        logModel().clear();
        bytesLog = despues - heapBytes(); // what the log lines themselves held
        if (!todasImportadas(kLineas)) {
            state.SkipWithError("not every line was imported");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLineas);
    state.counters["heap_growth_MB"] = crecimiento / 1e6;
    state.counters["log_lines_MB"] = bytesLog / 1e6;
}
// Its work is on a worker: the time that counts is the wall clock's.
BENCHMARK(BM_Import)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same rows inserted alone in one transaction: the floor of an import that stores a file
// whole or not at all.
void BM_RawInsertOneTransaction(benchmark::State &state)
{
    BenchEnv env;
    const QDateTime now = env.clock.now();
    for (auto _ : state) {
        state.PauseTiming();
        env.freshDatabase();
        state.ResumeTiming();
        db::Connection &cn = cnBaseDatos();
        db::Transaction t(cn);
        for (int i = 0; i < kLineas; ++i)
            cn.execute(QStringLiteral("Insert Into envios (Registro,Canal,Abonado,Mensaje,"
                                      "intento) values (?,?,?,?,2)"),
                       {now, 1, QStringLiteral("0034610000000"),
                        QStringLiteral("Mensaje de prueba numero %1 con acentos: canción").arg(i)});
        t.commit();
    }
    state.SetItemsProcessed(state.iterations() * kLineas);
}
BENCHMARK(BM_RawInsertOneTransaction)->Iterations(3)->Unit(benchmark::kMillisecond);

// The automatic import of the same file: short transactions, each with its mark, the source
// renamed away and removed.
void BM_ImportIntercambio(benchmark::State &state)
{
    BenchEnv env;
    const QString fichero = ficheroDePrueba(env.dir);
    const QString origen = env.dir.filePath(QStringLiteral("intercambio.txt"));
    for (auto _ : state) {
        state.PauseTiming();
        baseConCuenta(env);
        QFile::remove(origen);
        QFile::copy(fichero, origen);
        state.ResumeTiming();

        importacionEntera(origen, false, true, QStringLiteral("-1"), false);

        state.PauseTiming();
        if (!todasImportadas(kLineas)) {
            state.SkipWithError("not every line was imported");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLineas);
}
BENCHMARK(BM_ImportIntercambio)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A manual import of 1,000,000 lines: how long the event loop ever waits meanwhile. The import
// reads, checks and stores its lines on a worker; the event loop writes its log lines in slices
// once it is over.
void BM_ImportPausaMasLarga(benchmark::State &state)
{
    constexpr int kGrande = 1000000;
    BenchEnv env;
    const QString fichero = ficheroDePrueba(env.dir, kGrande);
    PausaMasLarga pausas;
    for (auto _ : state) {
        state.PauseTiming();
        baseConCuenta(env);
        state.ResumeTiming();

        pausas.empezar();
        importacionEntera(fichero, false, false, QStringLiteral("-1"), false);
        pausas.parar();

        state.PauseTiming();
        if (!todasImportadas(kGrande)) {
            state.SkipWithError("not every line was imported");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_ImportPausaMasLarga)->Iterations(2)->Unit(benchmark::kMillisecond);

// A manual import of 1,000,000 lines while the windows save a message every 10 ms: the longest
// any save waits for the database, and how many are refused.
void BM_GuardadoDuranteImportacion(benchmark::State &state)
{
    constexpr int kGrande = 1000000;
    BenchEnv env;
    const QString fichero = ficheroDePrueba(env.dir, kGrande);
    GuardadosDeFondo guardar(10);
    for (auto _ : state) {
        state.PauseTiming();
        baseConCuenta(env);
        state.ResumeTiming();

        guardar.empezar();
        importacionEntera(fichero, false, false, QStringLiteral("-1"), false);
        guardar.parar();

        state.PauseTiming();
        if (cnBaseDatos()
                .scalar(QStringLiteral("select count(*) from envios where mensaje <> 'guardado'"))
                .toInt() != kGrande) {
            state.SkipWithError("not every line was imported");
            break;
        }
        logModel().clear();
        state.ResumeTiming();
    }
    state.counters["longest_save_ms"] = double(guardar.peorMs());
    state.counters["refused"] = guardar.rechazados();
    state.counters["saves"] = guardar.guardados();
}
BENCHMARK(BM_GuardadoDuranteImportacion)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The import's own memory at its highest, per line, at two lengths: the lines it stores are
// kept on disk, so it does not grow with the file. The log panel's lines are the panel's, and
// are left out.
void BM_ImportMemoria(benchmark::State &state)
{
    const int lineas = int(state.range(0));
    BenchEnv env;
    const QString fichero = ficheroDePrueba(env.dir, lineas);
    double porLinea = 0;
    for (auto _ : state) {
        state.PauseTiming();
        baseConCuenta(env);
        const double antes = heapBytes();
        // Sampled as it goes, with the log's lines counted so far.
        QList<std::pair<double, qsizetype>> muestras;
        QTimer mirar;
        mirar.setInterval(5);
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            muestras.append({heapBytes(), logModel().lines().size()});
        });
        mirar.start();
        state.ResumeTiming();

        importacionEntera(fichero, false, false, QStringLiteral("-1"), false);

        state.PauseTiming();
        mirar.stop();
        const qsizetype enLog = logModel().lines().size();
        const double conLog = heapBytes();
        logModel().clear();
        const double porLineaDeLog = enLog > 0 ? (conLog - heapBytes()) / double(enLog) : 0;
        double pico = 0;
        for (const auto &[heap, n] : std::as_const(muestras))
            pico = qMax(pico, heap - antes - double(n) * porLineaDeLog);
        porLinea = pico / lineas;
        if (!todasImportadas(lineas)) {
            state.SkipWithError("not every line was imported");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["bytes_per_line"] = porLinea;
}
BENCHMARK(BM_ImportMemoria)
    ->Arg(250000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A contacts file imported again into the book it came from, of 50,000 contacts: every line's
// number is taken, and the import refuses it without reading the whole book for its name.
void BM_ReimportContacts(benchmark::State &state)
{
    constexpr int kAgenda = 50000;
    constexpr int kFichero = 2000;
    BenchEnv env;
    cnBaseDatos().execute(QStringLiteral("insert into canales (canal, nombre, principal) values "
                                         "(1, 'Uno', 1)"));
    QByteArray lineas;
    {
        db::Transaction t(cnBaseDatos());
        for (int i = 0; i < kAgenda; ++i) {
            const QString numero = QString::number(610000000 + i);
            const QString nombre = QStringLiteral("Contacto %1").arg(i);
            cnBaseDatos().execute(QStringLiteral("insert into Abonados (Codigo, Alias, "
                                                 "Comentario, Canal) values (?, ?, '', 1)"),
                                  {QStringLiteral("0034") + numero, nombre});
            if (i < kFichero)
                lineas += (numero + QLatin1Char(';') + nombre + QStringLiteral("\r\n")).toUtf8();
        }
        t.commit();
    }
    const QString fichero = env.dir.filePath(QStringLiteral("contactos.txt"));
    QFile f(fichero);
    if (!f.open(QIODevice::WriteOnly) || f.write(lineas) != lineas.size()) {
        state.SkipWithError("cannot write the contacts file");
        return;
    }
    f.close();
    for (auto _ : state) {
        importacionEntera(fichero, true, false, QStringLiteral("-1"), true);
        state.PauseTiming();
        logModel().clear();
        state.ResumeTiming();
    }
    if (cnBaseDatos().scalar(QStringLiteral("select count(*) from Abonados")).toInt() != kAgenda)
        state.SkipWithError("the book changed");
}
BENCHMARK(BM_ReimportContacts)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
