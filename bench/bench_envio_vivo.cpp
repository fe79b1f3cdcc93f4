// A cycle whose reply takes 5 seconds while the user works in the send window: clicks on the
// outbox rows, keys in the message box and the list's refresh arrive all along. How long the
// event loop ever waits meanwhile.
#include "BenchPlataforma.h"

#include "runtime/Forms.h"
#include "runtime/Settings.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/frmEnvio.h"

#include "controls/ListaModel.h"
#include "support/Ciclo.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLote = 500;

void BM_CicloConEntradaViva(benchmark::State &state)
{
    BenchEnv env;
    BenchPlataforma plataforma;
    if (!plataforma.preparar(state, kLote))
        return;
    runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
    encolarLote(kLote);
    frmEnvio *envio = runtime::Forms::get<frmEnvio>();
    envio->show();
    if (!QTest::qWaitForWindowExposed(envio)) {
        state.SkipWithError("the send window does not show");
        return;
    }
    // Its refresh every second rather than every ten: more reloads under the user's hand.
    envio->Timer1->setInterval(1000);
    PausaMasLarga pausas;
    int entradas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() == 0)
            encolarLote(kLote);
        envio->msActualizaLista();
        plataforma.sim.reset();
        plataforma.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 5000}});
        state.ResumeTiming();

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
        pausas.empezar();
        usuario.start();
        cicloEntero();
        usuario.stop();
        pausas.parar();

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
    state.counters["longest_pause_ms"] = double(pausas.ms());
    state.counters["inputs"] = double(entradas);
}
BENCHMARK(BM_CicloConEntradaViva)->Iterations(2)->Unit(benchmark::kMillisecond);

// A box the user opens while the batch is posted and keeps open: how long after the platform's
// reply its rows are in the history. The reply comes a fixed time after the request reaches the
// platform; both moments are seen from inside the box's own event loop.
void BM_RespuestaConCajaAbierta(benchmark::State &state)
{
    constexpr int kRespuestaMs = 1000;
    BenchEnv env;
    BenchPlataforma plataforma;
    if (!plataforma.preparar(state, kLote))
        return;
    runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
    QWidget ventana;
    ventana.show();
    double peorMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        encolarLote(kLote);
        plataforma.sim.reset();
        plataforma.sim.setFault(QStringLiteral("slow"), 1, {{"ms", kRespuestaMs}});
        state.ResumeTiming();

        QElapsedTimer reloj;
        qint64 peticion = -1;
        qint64 enHistorico = -1;
        QTimer abrir;
        abrir.setInterval(1);
        QObject::connect(&abrir, &QTimer::timeout, [&] {
            if (peticion >= 0 || plataforma.sim.messageRequests().isEmpty())
                return;
            peticion = reloj.elapsed();
            abrir.stop();
            QDialog caja(&ventana);
            QTimer mirar;
            mirar.setInterval(1);
            QObject::connect(&mirar, &QTimer::timeout, [&] {
                if (cnBaseDatos().scalar(QStringLiteral("select count(*) from HEnvios")).toInt() ==
                    kLote) {
                    enHistorico = reloj.elapsed();
                    caja.accept();
                }
            });
            QTimer::singleShot(kRespuestaMs * 10, &caja, &QDialog::reject);
            mirar.start();
            caja.exec();
        });
        reloj.start();
        abrir.start();
        cicloEntero();
        abrir.stop();

        state.PauseTiming();
        if (peticion < 0 || enHistorico < 0) {
            state.SkipWithError("the reply did not reach the history while the box was open");
            break;
        }
        peorMs = qMax(peorMs, double(enHistorico - peticion - kRespuestaMs));
        cnBaseDatos().execute(QStringLiteral("delete from HEnvios"));
        state.ResumeTiming();
    }
    state.counters["reply_to_history_ms"] = peorMs;
}
BENCHMARK(BM_RespuestaConCajaAbierta)->Iterations(3)->Unit(benchmark::kMillisecond);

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
