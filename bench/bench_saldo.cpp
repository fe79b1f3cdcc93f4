// A balance query whose reply takes 5 seconds: how long the event loop ever waits meanwhile. The
// query posts on a worker and resumes on its end, as a batch does; the windows' loop goes on.
#include "BenchPlataforma.h"

#include "sending/ConsultaSaldo.h"
#include "sending/mdoSendQuadrel.h"
#include "support/Ciclo.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SaldoRespuestaLenta(benchmark::State &state)
{
    BenchEnv env;
    BenchPlataforma plataforma;
    if (!plataforma.preparar(state, 1))
        return;
    PausaMasLarga pausas;
    for (auto _ : state) {
        plataforma.sim.reset();
        plataforma.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 5000}});
        pausas.empezar();
        const QString saldo = saldoEntero(SendAutCuenta(1));
        pausas.parar();
        if (saldo.toLongLong() <= 0) {
            state.SkipWithError(qPrintable(logModel().lines().join(QLatin1Char('\n'))));
            break;
        }
    }
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_SaldoRespuestaLenta)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
