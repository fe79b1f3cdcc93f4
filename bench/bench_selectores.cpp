// The two recipient pickers on 5,000 contacts: every contact moved into a chosen list that a
// header click has sorted, with the "all" button and with "Para >" on a whole selection.
#include "BenchEnv.h"

#include "addressbook/ui/frmSeleccion.h"
#include "addressbook/ui/frmSeleccionMensaje.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QTreeWidget>

namespace {

constexpr int kContactos = 5'000;

void llenar()
{
    sqlite3 *db = cnBaseDatos().handle();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "insert into Canales (Canal, Nombre, Principal) values (1,'Empresa',1)",
                 nullptr, nullptr, nullptr);
    insertarContactos(db, kContactos, 1);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// range(0): 0 the recipient picker, 1 the recipient-and-text picker; range(1): 0 the "all"
// button, 1 every contact selected and "Para >".
void BM_MoverASeleccionOrdenada(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        frmSeleccion *w = state.range(0) == 0 ? new frmSeleccion : new frmSeleccionMensaje;
        w->show();
        // A book of this size is listed once it is read.
        while (w->leyendo())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        Q_EMIT w->lstdestinos->header()->sectionClicked(0);
        if (state.range(1) == 1)
            w->lstcontactos->selectAll();
        state.ResumeTiming();
        if (state.range(1) == 0)
            w->cmdTodos_Click();
        else
            w->Command1_Click();
        QApplication::processEvents();
        state.PauseTiming();
        if (w->lstdestinos->topLevelItemCount() != kContactos ||
            w->lstcontactos->topLevelItemCount() != 0)
            state.SkipWithError("the contacts were not all moved");
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["contacts"] = kContactos;
}
BENCHMARK(BM_MoverASeleccionOrdenada)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks<QApplication>(argc, argv, llenar);
}
