// The send window's outbox and the sent history on large tables: first fill, refresh tick,
// the refresh after a large import, opening and sorting, with the resident memory the history
// takes.
#include "BenchEnv.h"

#include "controls/ListaModel.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmHEnvios.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>
#include <functional>
#include <sqlite3.h>

namespace {

constexpr int kBandeja = 100'000;
constexpr int kHistorico = 1'000'000;

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM").
double memoriaKb(const char *campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(campo))
            return line.mid(int(qstrlen(campo)) + 1).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

void ejecutar(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
}

// A database like a busy user's: a few accounts, a full outbox and a long history in which the
// same campaign texts go to many numbers.
void prepararBase(const QString &ruta)
{
    QFile::copy(QStringLiteral(CVM_SHIPPED_DB), ruta);
    QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3 *db = nullptr;
    sqlite3_open(ruta.toUtf8().constData(), &db);
    ejecutar(db, "BEGIN");
    ejecutar(db,
             "insert into Canales (Canal, Nombre, Saldo, Principal, Remitente) values "
             "(1,'Empresa',5000,1,'Tienda'), (2,'Avisos',120,0,''), (3,'Campañas',7,0,'Promo')");
    QRandomGenerator rng(42);
    const QStringList textos = {
        QStringLiteral("Su pedido está listo para recoger en nuestra tienda de la calle Mayor. "
                       "Horario de 9 a 21h."),
        QStringLiteral("Recordatorio: su cita es mañana a las 10:30. Si no puede asistir, "
                       "llame al 900 000 000."),
        QStringLiteral("¡Rebajas! 20% de descuento en toda la tienda este fin de semana con el "
                       "código VERANO."),
        QStringLiteral("Código de verificación: %1"),
        QStringLiteral("Hola %1, le confirmamos la entrega de su envío número %2."),
    };
    auto texto = [&](int i) {
        const int t = int(rng.bounded(int(textos.size())));
        if (t == 3)
            return textos[t].arg(rng.bounded(100000, 999999));
        if (t == 4)
            return textos[t].arg(QStringLiteral("cliente%1").arg(i % 5000)).arg(i);
        return textos[t];
    };
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into envios (abonado, mensaje, intento, registro, canal) values "
                       "(?, ?, 2, ?, ?)",
                       -1, &st, nullptr);
    const QDateTime inicio(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < kBandeja; ++i) {
        const QByteArray numero = "00346" + QByteArray::number(10000000 + rng.bounded(89999999));
        const QByteArray mensaje = texto(i).toUtf8();
        const QByteArray registro =
            inicio.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        sqlite3_bind_text(st, 1, numero.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, mensaje.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, registro.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, 1 + i % 3);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "insert into HEnvios (Abonado, Registro, Mensaje, Resultado, Canal, crem) "
                       "values (?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    const char *cuentas[] = {"Empresa (Tienda)", "Avisos", "Campañas (Promo)"};
    for (int i = 0; i < kHistorico; ++i) {
        const QByteArray numero = "00346" + QByteArray::number(10000000 + rng.bounded(89999999));
        const QByteArray mensaje = texto(i).toUtf8();
        const QByteArray registro =
            inicio.addSecs(i * 7).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        sqlite3_bind_text(st, 1, numero.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, registro.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, mensaje.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, i % 50 == 0 ? "Número no válido" : "Enviado", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 5, 1 + i % 3);
        sqlite3_bind_text(st, 6, cuentas[i % 3], -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ejecutar(db, "COMMIT");
    sqlite3_close(db);
}

void mostrar(QWidget *w)
{
    w->show();
    QApplication::processEvents();
    w->repaint();
}

// The history first, so that the peak memory it reports is its own. Opening shows the newest
// rows; the rest of the list follows in the background, timed here up to the last row.
void BM_HistoricoAbrir(benchmark::State &state)
{
    const bool completa = state.range(0) != 0;
    double rss = 0;
    for (auto _ : state) {
        auto *w = new frmHEnvios;
        mostrar(w);
        if (completa)
            w->completarCarga();
        state.PauseTiming();
        if (w->modelo->rowCount() < 1000 || (completa && w->modelo->rowCount() != kHistorico))
            state.SkipWithError("the history is not there");
        if (w->modelo->text(0, 5) < w->modelo->text(1, 5))
            state.SkipWithError("the newest rows are not first");
        w->completarCarga();
        rss = memoriaKb("VmRSS");
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = kHistorico;
    state.counters["rss_loaded_MB"] = rss / 1024;
    state.counters["peak_rss_MB"] = memoriaKb("VmHWM") / 1024;
}
// 0: until the newest rows show; 1: until every row is in the list.
BENCHMARK(BM_HistoricoAbrir)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoricoOrdenar(benchmark::State &state)
{
    auto *w = new frmHEnvios;
    mostrar(w);
    w->completarCarga();
    const int columna = int(state.range(0));
    for (auto _ : state) {
        Q_EMIT w->ListView1->header()->sectionClicked(columna);
        w->ListView1->viewport()->repaint();
    }
    delete w;
    state.counters["peak_rss_MB"] = memoriaKb("VmHWM") / 1024;
}
// Date, number, account, message, result.
BENCHMARK(BM_HistoricoOrdenar)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

void BM_BandejaPrimerLlenado(benchmark::State &state)
{
    for (auto _ : state) {
        auto *w = new frmEnvio;
        mostrar(w);
        state.PauseTiming();
        if (w->modelo->rowCount() != kBandeja)
            state.SkipWithError("the outbox is not all there");
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = kBandeja;
}
BENCHMARK(BM_BandejaPrimerLlenado)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BandejaTicSinCambios(benchmark::State &state)
{
    auto *w = new frmEnvio;
    mostrar(w);
    w->Timer1->stop();
    for (auto _ : state)
        w->Timer1_Timer();
    if (w->cuentaRecordada() != kBandeja)
        state.SkipWithError("the tick refilled the list");
    delete w;
}
BENCHMARK(BM_BandejaTicSinCambios)->Unit(benchmark::kMillisecond);

// The send window's 10-second count of an outbox of 1,000,000 rows, unchanged: how long the
// event loop ever waits from the tick until the count has come back (the label then says it).
void BM_BandejaCuentaPausa(benchmark::State &state)
{
    constexpr int kFilas = 1'000'000;
    db::Connection &c = cnBaseDatos();
    const qint64 ultima = c.scalar(QStringLiteral("select max(Id) from envios")).toLongLong();
    c.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                             "where i < ?) insert into envios (Registro, Canal, Abonado, "
                             "Mensaje, intento) select '2026-12-13 10:00:00', 1 + i % 3, "
                             "'0034699' || i, 'Cuenta ' || i, 2 from n"),
              {kFilas - kBandeja});
    auto *w = new frmEnvio;
    mostrar(w);
    w->Timer1->stop();
    // The first fill of so many rows goes on a worker: it is over before the count is timed.
    const QString texto = outbox::TextoPendientes(kFilas);
    auto esperar = [&](const std::function<bool()> &hecho) {
        QEventLoop bucle;
        QTimer mirar;
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            if (hecho())
                bucle.quit();
        });
        mirar.start(1);
        bucle.exec();
    };
    esperar([&] { return w->modelo->rowCount() == kFilas && w->lblcont->text() == texto; });
    PausaMasLarga pausas;
    for (auto _ : state) {
        state.PauseTiming();
        w->lblcont->clear();
        state.ResumeTiming();
        pausas.empezar();
        QTimer::singleShot(10, w, [w] { w->Timer1_Timer(); });
        // The label was cleared: the count that comes back says it again.
        esperar([&] { return w->lblcont->text() == texto; });
        pausas.parar();
    }
    delete w;
    c.execute(QStringLiteral("delete from envios where Id > ?"), {ultima});
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_BandejaCuentaPausa)->Unit(benchmark::kMillisecond)->Iterations(3);

// An import that stored 100,000 lines into the outbox the window lists: how long the event loop
// ever waits from the import's notice until the list and its count show every row.
void BM_BandejaTrasImportar(benchmark::State &state)
{
    constexpr int kImportadas = 100'000;
    auto *w = new frmEnvio;
    mostrar(w);
    w->Timer1->stop();
    db::Connection &c = cnBaseDatos();
    const qint64 ultima = c.scalar(QStringLiteral("select max(Id) from envios")).toLongLong();
    // Until the list and its count show `filas` rows.
    auto esperar = [w](int filas) {
        const QString texto = outbox::TextoPendientes(filas);
        QEventLoop bucle;
        QTimer mirar;
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            if (w->modelo->rowCount() == filas && w->lblcont->text() == texto)
                bucle.quit();
        });
        mirar.start(1);
        bucle.exec();
    };
    PausaMasLarga pausas;
    for (auto _ : state) {
        state.PauseTiming();
        c.execute(QStringLiteral("delete from envios where Id > ?"), {ultima});
        w->msActualizaLista();
        esperar(kBandeja);
        {
            db::Transaction t(c);
            for (int i = 0; i < kImportadas; ++i)
                outbox::Encolar(c, QStringLiteral("0034699%1").arg(i, 6, 10, QLatin1Char('0')),
                                QStringLiteral("Importado %1").arg(i), 1 + i % 3);
            t.commit();
        }
        state.ResumeTiming();

        pausas.empezar();
        QTimer::singleShot(0, [] { Q_EMIT AppEvents::instance().importStored(); });
        esperar(kBandeja + kImportadas);
        pausas.parar();
    }
    c.execute(QStringLiteral("delete from envios where Id > ?"), {ultima});
    delete w;
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_BandejaTrasImportar)->Unit(benchmark::kMillisecond)->Iterations(3);

// A cycle sent a batch of 500 rows of the 100,000 the window lists while a due run queued as
// many: how long the event loop ever waits from the notice until the list shows the new rows.
void BM_BandejaTrasCiclo(benchmark::State &state)
{
    constexpr int kLote = 500;
    auto *w = new frmEnvio;
    mostrar(w);
    w->Timer1->stop();
    db::Connection &c = cnBaseDatos();
    PausaMasLarga pausas;
    for (auto _ : state) {
        state.PauseTiming();
        {
            db::Transaction t(c);
            c.execute(QStringLiteral("delete from envios where Id in (select Id from envios "
                                     "order by Id limit ?)"),
                      {kLote});
            for (int i = 0; i < kLote; ++i)
                outbox::Encolar(c, QStringLiteral("0034688%1").arg(i, 6, 10, QLatin1Char('0')),
                                QStringLiteral("Programado %1").arg(i), 1 + i % 3);
            t.commit();
        }
        const qint64 ultima = c.scalar(QStringLiteral("select max(Id) from envios")).toLongLong();
        state.ResumeTiming();

        pausas.empezar();
        QTimer::singleShot(0, [] { Q_EMIT AppEvents::instance().outboxChanged(); });
        QEventLoop bucle;
        QTimer mirar;
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            if (w->modelo->ultimoId() == ultima && w->modelo->rowCount() == kBandeja)
                bucle.quit();
        });
        mirar.start(1);
        bucle.exec();
        pausas.parar();
    }
    delete w;
    state.counters["longest_pause_ms"] = double(pausas.ms());
}
BENCHMARK(BM_BandejaTrasCiclo)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    runtime::setProgramFolder(dir.path());
    runtime::Settings::setFolder(dir.filePath(QStringLiteral("config")));
    runtime::ScriptedDialogs dialogos;
    // CVM_BENCH_DB keeps the generated database for later runs (making it takes a minute).
    const QString guardada = qEnvironmentVariable("CVM_BENCH_DB");
    const QString ruta =
        guardada.isEmpty() ? dir.filePath(QStringLiteral("mensajes.mdb")) : guardada;
    if (guardada.isEmpty() || !QFile::exists(ruta))
        prepararBase(ruta);
    if (!cnBaseDatos().open(ruta))
        qFatal("cannot open the benchmark database");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cnBaseDatos().close();
    return 0;
}
