// A tick's due-run pass over the programmed sends: with nothing due, with many due at once, and
// the longest the windows wait while one large send is queued.
#include "BenchEnv.h"

#include "addressbook/ui/frmSeleccionMensaje.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/ScriptedDialogs.h"
#include "scheduler/clsTareasPendientes.h"
#include "scheduler/ui/frmEmergencias.h"
#include "scheduler/ui/frmNewMenAuto2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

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

// The tick's pass as the main timer runs it, a job, when one send of 100,000 recipients comes
// due: how long the event loop ever waits meanwhile.
void BM_PasadaPausaMasLarga(benchmark::State &state)
{
    const int destinatarios = int(state.range(0));
    BenchEnv env;
    env.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 20)));
    programar(1, destinatarios, QStringLiteral("10:00"));
    PausaMasLarga pausas;
    for (auto _ : state) {
        state.PauseTiming();
        cnBaseDatos().execute(QStringLiteral("delete from envios"));
        cnBaseDatos().execute(QStringLiteral("update Automaticos set UltimaTarea=NULL"));
        clsTareasPendientes::VigilarDesde(QDateTime());
        state.ResumeTiming();

        pausas.empezar();
        auto *pasada = new PasadaProgramados(cnBaseDatos());
        if (!pasada->start()) {
            delete pasada;
            state.SkipWithError("nothing was due");
            break;
        }
        QEventLoop bucle;
        QObject::connect(pasada, &PasadaProgramados::finished, &bucle, &QEventLoop::quit);
        bucle.exec();
        pausas.parar();
    }
    const qint64 queued =
        cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toLongLong();
    if (queued != destinatarios)
        state.SkipWithError("not every recipient was queued");
    state.counters["rows_queued"] = double(queued);
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_PasadaPausaMasLarga)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// "Añadir" in the recipient-and-text picker of a new programmed send, with one list of 200,000
// contacts chosen: how long the event loop ever waits from the click until the send's window
// lists them, and how long that takes.
void BM_AnadirListaGrande(benchmark::State &state)
{
    const int contactos = int(state.range(0));
    BenchEnv env;
    {
        db::Connection &c = cnBaseDatos();
        db::Transaction t(c);
        c.execute(QStringLiteral("insert into canales (canal, nombre, principal) values "
                                 "(1, 'Uno', 1)"));
        insertarContactos(c.handle(), contactos, 1);
        c.execute(QStringLiteral("insert into Grupos (Grupo, Nombre) values (1, 'Clientes')"));
        c.execute(QStringLiteral("insert into AboGrup (Abonado, Grupo) select Codigo, 1 "
                                 "from Abonados"));
        t.commit();
    }
    PausaMasLarga pausas;
    GuardadosDeFondo guardar(5);
    QElapsedTimer reloj;
    qint64 filas = 0;
    for (auto _ : state) {
        cnBaseDatos().execute(QStringLiteral("delete from AboAuto"));
        cnBaseDatos().execute(QStringLiteral("delete from Automaticos"));
        auto *w = new frmNewMenAuto2;
        w->setCodigo(1);
        w->txtNombre->setText(QStringLiteral("Campaña"));
        w->show();
        bool elegido = false;
        // The picker takes a while to come up with the whole book in it.
        QTimer abierto;
        QObject::connect(&abierto, &QTimer::timeout, [&] {
            auto *picker = qobject_cast<frmSeleccionMensaje *>(QApplication::activeModalWidget());
            // A book this large is listed once it is read.
            if (!picker || !picker->isVisible() || picker->leyendo())
                return;
            abierto.stop();
            const QList<QTreeWidgetItem *> listas =
                picker->lstlistas->findItems(QStringLiteral("Clientes"), Qt::MatchExactly, 1);
            if (listas.isEmpty()) {
                picker->reject();
                return;
            }
            picker->lstlistas->setCurrentItem(listas.first());
            picker->Command2_Click();
            picker->txtMensaje->setPlainText(QStringLiteral("Rebajas este fin de semana"));
            elegido = true;
            // The click comes once the loop has ticked: the pause it makes is measured whole.
            pausas.empezar();
            QTimer::singleShot(30, picker, [&, picker] {
                reloj.start();
                guardar.empezar();
                picker->cmdAdd_Click();
            });
        });
        abierto.start(10);
        qint64 hastaListados = 0;
        QEventLoop listados;
        QObject::connect(w, &frmNewMenAuto2::contactosAnadidos, &listados, [&] {
            hastaListados = reloj.elapsed();
            listados.quit();
        });
        w->msAgregarContactos();
        // The rows are written and listed after the picker has closed.
        if (w->anadiendo())
            listados.exec();
        // A tick after the refill, so that a stretch that ran to its end counts too.
        QEventLoop tras;
        QTimer::singleShot(20, &tras, &QEventLoop::quit);
        tras.exec();
        pausas.parar();
        guardar.parar();
        state.SetIterationTime(elegido ? double(hastaListados) / 1000 : 0);
        filas = w->ListView1->topLevelItemCount();
        delete w;
        if (!elegido) {
            state.SkipWithError("the picker did not open with its list");
            break;
        }
    }
    if (filas != contactos)
        state.SkipWithError("the send's window does not list every contact");
    state.counters["longest_pause_ms"] = double(pausas.ms());
    // A message saved every 5 ms meanwhile: the addition lets each in within its slice.
    state.counters["longest_save_ms"] = double(guardar.peorMs());
    state.counters["refused_saves"] = guardar.rechazados();
}
// Timed from the click to the end of the window's refill; the picker's opening is not counted.
BENCHMARK(BM_AnadirListaGrande)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Waits in the event loop until `hecho` holds, looking every millisecond.
template <class Hecho> void esperarA(Hecho hecho)
{
    QEventLoop bucle;
    QTimer mirar;
    QObject::connect(&mirar, &QTimer::timeout, [&] {
        if (hecho())
            bucle.quit();
    });
    mirar.start(1);
    bucle.exec();
}

// "&Enviar" in the send-now window on a send of 200,000 recipients: how long the event loop
// ever waits from the click until the send window is called with every row queued.
void BM_EnviarAhoraPausaMasLarga(benchmark::State &state)
{
    const int destinatarios = int(state.range(0));
    BenchEnv env;
    programar(1, destinatarios, QStringLiteral("11:00"));
    bool llamada = false;
    const runtime::Forms::ScopedAction mostrar(QStringLiteral("frmEnvio.Show"),
                                               [](const QVariantList &) { return QVariant(); });
    const runtime::Forms::ScopedAction actualizar(QStringLiteral("frmEnvio.msActualizaLista"),
                                                  [&llamada](const QVariantList &) {
                                                      llamada = true;
                                                      return QVariant();
                                                  });
    PausaMasLarga pausas;
    for (auto _ : state) {
        state.PauseTiming();
        cnBaseDatos().execute(QStringLiteral("delete from envios"));
        llamada = false;
        auto *w = new frmEmergencias;
        w->show();
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
        state.ResumeTiming();

        pausas.empezar();
        QTimer::singleShot(10, w->cmdEnviar, &QPushButton::click);
        esperarA([&] { return llamada; });
        pausas.parar();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
    const qint64 queued =
        cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toLongLong();
    if (queued != destinatarios)
        state.SkipWithError("not every recipient was queued");
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_EnviarAhoraPausaMasLarga)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The programmed-send editor on a send of 200,000 recipients: how long the event loop ever waits
// while it opens until every recipient is listed (0), while one recipient is deleted (1), while
// one recipient's text is changed (2), from the Yes to "E&liminar Todos los Contactos" until the
// list is empty (3), and while a header click sorts the list (4).
void BM_EditorPausaMasLarga(benchmark::State &state)
{
    const int destinatarios = 200000;
    BenchEnv env;
    programar(1, destinatarios, QStringLiteral("11:00"));
    sqlite3 *db = cnBaseDatos().handle();
    sqlite3_exec(db, "create temp table copiaAboAuto as select * from AboAuto", nullptr, nullptr,
                 nullptr);
    runtime::ScriptedDialogs dialogos;
    runtime::Dialogs::setInstance(&dialogos);
    const int paso = int(state.range(0));
    PausaMasLarga pausas;
    qint64 cerrar = 0; // how long freeing the window holds the windows
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "delete from AboAuto; insert into AboAuto select * from copiaAboAuto",
                     nullptr, nullptr, nullptr);
        auto *w = new frmNewMenAuto2;
        w->show();
        const int filas = destinatarios;
        const QString texto = QStringLiteral("Este envío tiene %1 mensaje(s)");
        auto listados = [w, texto](int n) {
            return w->ListView1->topLevelItemCount() == n &&
                   w->lblContactos->text() == texto.arg(n) && !w->anadiendo();
        };
        QTreeWidgetItem *fila = nullptr;
        if (paso > 0) {
            w->setCodigo(1);
            esperarA([&] { return listados(filas); });
            fila = w->ListView1->topLevelItem(filas / 2);
            w->ListView1->setCurrentItem(fila);
        }
        state.ResumeTiming();

        pausas.empezar();
        switch (paso) {
        case 0:
            QTimer::singleShot(10, w, [w] { w->setCodigo(1); });
            esperarA([&] { return listados(filas); });
            break;
        case 1:
            QTimer::singleShot(10, w, [w] { w->XPButton1_Click(); });
            esperarA([&] { return listados(filas - 1); });
            break;
        case 2: {
            const qint64 id = fila->data(0, Qt::UserRole).toLongLong();
            QTimer::singleShot(
                10, w, [w, id] { w->frmAux2_changeMensaje(id, QStringLiteral("Cambiado")); });
            esperarA([&] { return fila->text(1) == QStringLiteral("Cambiado"); });
            break;
        }
        case 3:
            dialogos.queueAnswer(runtime::Answer::Yes);
            QTimer::singleShot(10, w, [w] { w->cmdDelete_Click(); });
            esperarA([&] { return listados(0); });
            break;
        default: {
            bool clicado = false;
            QTimer::singleShot(10, w, [w, &clicado] {
                w->ListView1_ColumnClick(0);
                clicado = true;
            });
            esperarA([&] { return clicado && listados(filas); });
            break;
        }
        }
        pausas.parar();
        state.PauseTiming();
        QElapsedTimer cierre;
        cierre.start();
        delete w;
        cerrar = qMax(cerrar, cierre.elapsed());
        state.ResumeTiming();
    }
    runtime::Dialogs::setInstance(nullptr);
    state.counters["longest_pause_ms"] = double(pausas.ms());
    state.counters["close_ms"] = double(cerrar);
}
BENCHMARK(BM_EditorPausaMasLarga)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);

// The recipient-and-text picker a programmed send opens, over a book of 50,000 and of 200,000
// contacts in 250 lists: how long the event loop ever waits from its opening until it lists
// every contact.
void BM_SelectorPausaMasLarga(benchmark::State &state)
{
    const int contactos = int(state.range(0));
    BenchEnv env;
    {
        db::Connection &c = cnBaseDatos();
        db::Transaction t(c);
        c.execute(QStringLiteral("insert into canales (canal, nombre, principal) values "
                                 "(1, 'Uno', 1)"));
        insertarContactos(c.handle(), contactos, 1);
        c.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                 "where i < 250) insert into Grupos (Grupo, Nombre) select i, "
                                 "'Lista ' || i from n"));
        c.execute(QStringLiteral("insert into AboGrup (Abonado, Grupo) select Codigo, "
                                 "1 + rowid % 250 from Abonados"));
        t.commit();
    }
    PausaMasLarga pausas;
    qint64 cerrar = 0; // how long freeing the window holds the windows
    for (auto _ : state) {
        frmSeleccionMensaje *w = nullptr;
        pausas.empezar();
        QTimer::singleShot(10, [&w] {
            w = new frmSeleccionMensaje;
            w->show();
        });
        esperarA([&] { return w && w->lstcontactos->topLevelItemCount() == contactos; });
        // A tick after the rows came in, so that the layout they cause is measured too.
        QEventLoop tras;
        QTimer::singleShot(20, &tras, &QEventLoop::quit);
        tras.exec();
        pausas.parar();
        state.PauseTiming();
        QElapsedTimer cierre;
        cierre.start();
        delete w;
        cerrar = qMax(cerrar, cierre.elapsed());
        state.ResumeTiming();
    }
    state.counters["longest_pause_ms"] = double(pausas.ms());
    state.counters["close_ms"] = double(cerrar);
}
BENCHMARK(BM_SelectorPausaMasLarga)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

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
