// The address book on 50,000 contacts: opening the contacts window, opening the recipient
// picker, and resolving 200 chosen lists and contacts into recipients.
#include "BenchEnv.h"

#include "addressbook/ui/frmAbonados.h"
#include "addressbook/ui/frmSeleccion.h"
#include "controls/ListaModel.h"
#include "runtime/Dialogs.h"
#include "runtime/ScriptedDialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

constexpr int kContactos = 50'000;
constexpr int kListas = 250;
constexpr int kMiembrosPorLista = 200;

void ejecutar(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
}

// A large address book: every contact in one of three accounts, 250 lists of 200 members.
void llenar()
{
    sqlite3 *db = cnBaseDatos().handle();
    ejecutar(db, "BEGIN");
    ejecutar(db,
             "insert into Canales (Canal, Nombre, Saldo, Principal) values (1,'Empresa',5000,1),"
             " (2,'Avisos',120,0), (3,'Campañas',7,0)");
    insertarContactos(db, kContactos, 3);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "insert into Grupos (Grupo, Nombre) values (?,?)", -1, &st, nullptr);
    for (int g = 0; g < kListas; ++g) {
        const QByteArray nombre = "Lista " + QByteArray::number(g);
        sqlite3_bind_int(st, 1, g);
        sqlite3_bind_text(st, 2, nombre.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "insert into AboGrup (Abonado, Grupo) values (?,?)", -1, &st, nullptr);
    for (int g = 0; g < kListas; ++g) {
        for (int m = 0; m < kMiembrosPorLista; ++m) {
            const QByteArray codigo = codigoContacto((g * 137 + m * 251) % kContactos);
            sqlite3_bind_text(st, 1, codigo.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, g);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    ejecutar(db, "COMMIT");
}

void mostrar(QWidget *w)
{
    w->show();
    QApplication::processEvents();
    w->repaint();
}

// Opening a window on the whole address book, until it is drawn with every contact listed.
template <class Ventana> void abrir(benchmark::State &state, int (*contactos)(Ventana *))
{
    for (auto _ : state) {
        auto *w = new Ventana;
        mostrar(w);
        // A large book is read on a worker: the window is open once it lists it.
        QEventLoop bucle;
        QTimer mirar;
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            if (contactos(w) == kContactos)
                bucle.quit();
        });
        mirar.start(1);
        QTimer::singleShot(20000, &bucle, &QEventLoop::quit);
        bucle.exec();
        mirar.stop();
        state.PauseTiming();
        if (contactos(w) != kContactos)
            state.SkipWithError("the contacts are not all there");
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["contacts"] = kContactos;
}

void BM_AbrirContactos(benchmark::State &state)
{
    abrir<frmAbonados>(state, [](frmAbonados *w) { return w->modelo->rowCount(); });
}
BENCHMARK(BM_AbrirContactos)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AbrirSelector(benchmark::State &state)
{
    abrir<frmSeleccion>(state,
                        [](frmSeleccion *w) { return w->lstcontactos->topLevelItemCount(); });
}
BENCHMARK(BM_AbrirSelector)->Unit(benchmark::kMillisecond)->Iterations(5);

// 100 lists and 100 contacts chosen, resolved as the accept button does.
void BM_ResolverDestinos(benchmark::State &state)
{
    auto *w = new frmSeleccion;
    // A book this large is listed once it is read.
    while (w->leyendo())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    for (int i = 0; i < 100; ++i)
        w->lstlistas->topLevelItem(i * 2)->setSelected(true);
    w->Command2_Click();
    for (int i = 0; i < 100; ++i)
        w->lstcontactos->topLevelItem(i * 400)->setSelected(true);
    w->Command1_Click();
    if (w->lstdestinos->topLevelItemCount() != 200)
        state.SkipWithError("200 recipients were not chosen");
    qsizetype nombres = 0;
    for (auto _ : state) {
        const QString r = w->SeleccionarDestinatarios();
        nombres = r.count(QLatin1Char(';')) + 1;
    }
    state.counters["chosen"] = 200;
    state.counters["recipients"] = double(nombres);
    delete w;
}
BENCHMARK(BM_ResolverDestinos)->Unit(benchmark::kMillisecond)->Iterations(10);

// "Eliminar Todos" in the contacts window on the whole book, 50,000 contacts of which a
// programmed send reaches every fourth: how long the event loop ever waits from the answer to
// the question until the result is said. The book is put back after each run.
void BM_EliminarTodosPausaMasLarga(benchmark::State &state)
{
    sqlite3 *db = cnBaseDatos().handle();
    ejecutar(db, "create temp table copiaAbonados as select * from Abonados");
    ejecutar(db, "create temp table copiaAboGrup as select * from AboGrup");
    ejecutar(db, "insert into Automaticos (Codigo, Nombre) values (1, 'Campaña')");
    PausaMasLarga pausas;
    runtime::ScriptedDialogs dialogos;
    runtime::Dialogs::setInstance(&dialogos);
    for (auto _ : state) {
        state.PauseTiming();
        ejecutar(db, "BEGIN");
        ejecutar(db, "delete from Abonados; delete from AboGrup; delete from AboAuto");
        ejecutar(db, "insert into Abonados select * from copiaAbonados");
        ejecutar(db, "insert into AboGrup select * from copiaAboGrup");
        ejecutar(db, "insert into AboAuto (Automatico, Abonado, Mensaje) select 1, Codigo, "
                     "'hola' from Abonados where rowid % 4 = 0");
        ejecutar(db, "COMMIT");
        auto *w = new frmAbonados;
        mostrar(w);
        dialogos.clear();
        dialogos.queueAnswer(runtime::Answer::Yes);
        state.ResumeTiming();

        pausas.empezar();
        QTimer::singleShot(10, w->cmdDeletetodos, &QPushButton::click);
        QEventLoop bucle;
        QTimer mirar;
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            if (dialogos.messages.size() == 2)
                bucle.quit();
        });
        mirar.start(1);
        bucle.exec();
        pausas.parar();
        state.PauseTiming();
        if (w->modelo->rowCount() != 0)
            state.SkipWithError("contacts are left");
        delete w;
        state.ResumeTiming();
    }
    runtime::Dialogs::setInstance(nullptr);
    ejecutar(db, "delete from AboAuto; delete from Automaticos");
    ejecutar(db, "insert into Abonados select * from copiaAbonados");
    ejecutar(db, "insert into AboGrup select * from copiaAboGrup");
    ejecutar(db, "drop table copiaAbonados; drop table copiaAboGrup");
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_EliminarTodosPausaMasLarga)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks<QApplication>(argc, argv, llenar);
}
