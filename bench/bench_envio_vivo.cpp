// A cycle whose reply takes 5 seconds while the user works in the send window: clicks on the
// outbox rows, keys in the message box and the list's refresh arrive all along. How long the
// event loop ever waits meanwhile.
#include "BenchEnv.h"

#include "runtime/Forms.h"
#include "runtime/Settings.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/frmEnvio.h"
#include "shell/Secrets.h"
#include "support/PlatformSim.h"

#include "controls/ListaModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLote = 500;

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

void BM_CicloConEntradaViva(benchmark::State &state)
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
    runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
    encolar();
    frmEnvio *envio = runtime::Forms::get<frmEnvio>();
    envio->show();
    if (!QTest::qWaitForWindowExposed(envio)) {
        state.SkipWithError("the send window does not show");
        return;
    }
    // Its refresh every second rather than every ten: more reloads under the user's hand.
    envio->Timer1->setInterval(1000);
    qint64 peor = 0;
    int entradas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() == 0)
            encolar();
        envio->msActualizaLista();
        sim.reset();
        sim.setFault(QStringLiteral("slow"), 1, {{"ms", 5000}});
        state.ResumeTiming();

        QElapsedTimer reloj;
        qint64 anterior = -1;
        QTimer tic;
        tic.setInterval(5);
        QObject::connect(&tic, &QTimer::timeout, [&] {
            const qint64 ahora = reloj.elapsed();
            if (anterior >= 0)
                peor = qMax(peor, ahora - anterior);
            anterior = ahora;
        });
        QTimer usuario;
        usuario.setInterval(20);
        QObject::connect(&usuario, &QTimer::timeout, [&] {
            QTreeView *lista = envio->ListView1;
            const int fila = entradas % qMax(1, envio->modelo->rowCount());
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                              lista->visualRect(envio->modelo->index(fila, 1)).center());
            QTest::keyClick(envio->txtMensaje, Qt::Key_A);
            ++entradas;
        });
        reloj.start();
        tic.start();
        usuario.start();
        SendMessage();
        usuario.stop();
        tic.stop();

        state.PauseTiming();
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from HEnvios")).toInt() != kLote) {
            state.SkipWithError(qPrintable(logModel().lines().join(QLatin1Char('\n'))));
            break;
        }
        cnBaseDatos().execute(QStringLiteral("delete from HEnvios"));
        envio->txtMensaje->clear();
        state.ResumeTiming();
    }
    runtime::Forms::unload<frmEnvio>();
    state.counters["longest_pause_ms"] = double(peor);
    state.counters["inputs"] = double(entradas);
}
BENCHMARK(BM_CicloConEntradaViva)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
