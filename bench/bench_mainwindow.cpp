// The main window's costs: start-up to the window shown with its database open (no web page),
// as a whole process and again inside a running one, and msLog appending to a log panel that
// already holds 100,000 lines, with the memory each line keeps.
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "shell/LogModel.h"
#include "shell/Secrets.h"
#include "shell/mdoMain.h"
#include "shell/ui/frmLog.h"
#include "shell/ui/mdiMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

QApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_mainwindow";
    static char *argv[] = {name, nullptr};
    static QApplication *a = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return a;
}

// Windows of other parts that would show a page or a first-run dialog are left out.
void sinVentanasAjenas()
{
    for (const char *name : {"frmweb.Load", "frmweb.msPosicionar", "frmweb.cargarfondo",
                             "frmTipoRegistro.ShowModal", "frmNewCanal.PrepararEdicion",
                             "clsTareasPendientes.PendientesEnviar", "clsTareasPendientes.ReLoad"})
        runtime::Forms::registerAction(QLatin1String(name),
                                       [](const QVariantList &) { return QVariant(); });
    mdiMain::setSalida([](int) {});
}

QString prepararCarpeta(const QTemporaryDir &dir)
{
    const QString db = dir.filePath(QStringLiteral("mensajes.mdb"));
    QFile script(QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"));
    script.open(QIODevice::ReadOnly);
    db::createDatabase(db, QString::fromUtf8(script.readAll()));
    // An account whose password the open reads with the key beside the database, on a host
    // that refuses at once: the start-up's own balance query costs no waiting.
    {
        db::Connection c;
        c.open(db);
        c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Host, Usuario, Clave, "
                                 "Principal, Saldo) values (1, 'Bench', 'http://127.0.0.1:9', "
                                 "'demo', ?, 1, 0)"),
                  {Secrets::encrypt(QStringLiteral("demo"), db)});
    }
    runtime::setProgramFolder(dir.path());
    runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
    return db;
}

// The child process of the whole start-up: the window shown over a fresh program folder.
int arranqueHijo(const char *carpeta)
{
    app();
    sinVentanasAjenas();
    runtime::setProgramFolder(QString::fromLocal8Bit(carpeta));
    runtime::Settings::setFolder(QString::fromLocal8Bit(carpeta) + QStringLiteral("/cfg"));
    mdiMain *main = runtime::Forms::get<mdiMain>();
    main->show();
    QApplication::processEvents();
    std::puts(cnBaseDatos().isOpen() ? "listo" : "sin base de datos");
    std::fflush(stdout);
    std::_Exit(0);
}

// From starting the program to its main window shown with the database open: libraries loaded,
// the application and the window created, the database opened and probed.
void BM_ArranqueProceso(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        prepararCarpeta(dir);
        QProcess hijo;
        QElapsedTimer t;
        t.start();
        hijo.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--arranque-hijo"), dir.path()});
        hijo.waitForFinished(30000);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!hijo.readAllStandardOutput().startsWith("listo"))
            state.SkipWithError("the child did not open its database");
    }
}
BENCHMARK(BM_ArranqueProceso)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// The same inside a running program: the window created and shown, the database opened.
void BM_ArranqueVentanaEnProceso(benchmark::State &state)
{
    app();
    sinVentanasAjenas();
    for (auto _ : state) {
        QTemporaryDir dir;
        prepararCarpeta(dir);
        cnBaseDatos().close();
        QElapsedTimer t;
        t.start();
        mdiMain *main = runtime::Forms::get<mdiMain>();
        main->show();
        QApplication::processEvents();
        const bool abierta = cnBaseDatos().isOpen();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!abierta)
            state.SkipWithError("the database did not open");
        runtime::Forms::unload<mdiMain>();
        runtime::Forms::unload<frmLog>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_ArranqueVentanaEnProceso)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

struct PanelLleno
{
    QTemporaryDir dir;
    PanelLleno(int lineas)
    {
        app();
        sinVentanasAjenas();
        prepararCarpeta(dir);
        logModel().clear();
        for (int i = 0; i < lineas; ++i)
            logModel().append(msLineaLog(QDateTime::currentDateTime(),
                                         QStringLiteral("Línea previa del registro nº %1").arg(i)));
        runtime::Forms::get<mdiMain>()->show();
        QApplication::processEvents();
    }
    ~PanelLleno()
    {
        runtime::Forms::unload<mdiMain>();
        runtime::Forms::unload<frmLog>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        logModel().clear();
    }
};

void BM_msLogConPanelDe100000Lineas(benchmark::State &state)
{
    PanelLleno panel(100000);
    int i = 0;
    for (auto _ : state)
        msLog(QStringLiteral("Mensaje 00346%1 aceptado por la plataforma").arg(10000000 + i++));
    state.SetItemsProcessed(state.iterations());
    state.counters["lineas_en_panel"] = double(logModel().rowCount());
}
BENCHMARK(BM_msLogConPanelDe100000Lineas)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Bytes the heap holds in use: unlike the resident size, it does not hide what reuses memory
// freed before.
double heapEnUso()
{
    return double(mallinfo2().uordblks);
}

// Memory kept per appended line, for panels growing by different amounts: a constant figure
// means growth linear in the lines (and their text) kept.
void BM_MemoriaPorLinea(benchmark::State &state)
{
    const int lineas = int(state.range(0));
    for (auto _ : state) {
        PanelLleno panel(100000);
        const double antes = heapEnUso();
        for (int i = 0; i < lineas; ++i)
            msLog(QStringLiteral("Mensaje 00346%1 aceptado por la plataforma").arg(10000000 + i));
        state.counters["bytes_por_linea"] = (heapEnUso() - antes) / lineas;
        state.counters["texto_por_linea"] =
            double(logModel().lines().last().size() * sizeof(QChar));
    }
}
BENCHMARK(BM_MemoriaPorLinea)
    ->Arg(50000)
    ->Arg(200000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--arranque-hijo") == 0)
        return arranqueHijo(argv[2]);
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
