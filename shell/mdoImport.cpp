#include "shell/mdoImport.h"

#include "shell/AppEvents.h"
#include "shell/mdoImport_p.h"

#include "runtime/Dialogs.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "sending/Trabajador.h"
#include "shell/RutinaCorta.h"
#include "shell/Rutinas.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

// The import as the windows know it: a job that hands the whole of its work to a worker, on a
// connection of its own, and tells its lines in the log as the worker stores them.

namespace {

// The job that runs now, if any.
TareaImportacion *importacionActual = nullptr;

// How long the log lines an import adds keep the event loop in one turn, and how many go at once.
constexpr qint64 kLogMsPorTurno = 5;
constexpr qsizetype kLogPorTanda = 200;
// How many lines the import may have said that the windows have not logged yet: past that it
// waits for them, so that a long import holds no more than this in memory.
constexpr qsizetype kLogPendienteMax = 20000;

} // namespace

AjustesImportacion LeerAjustesImportacion(bool contactos)
{
    AjustesImportacion a;
    const QString seccion = contactos ? QStringLiteral("ImportUser") : QStringLiteral("Import");
    a.ruta = runtime::Settings::get(seccion, QStringLiteral("Path"), QString());
    if (contactos) {
        // Contacts imported by hand always join the address book.
        a.lista = runtime::Settings::get(seccion, QStringLiteral("Lista"), QString());
        a.agregarContactos = true;
    } else {
        a.lista = runtime::Settings::get(seccion, QStringLiteral("Lista"), QStringLiteral("-1"));
        a.agregarContactos =
            valorBooleano(runtime::Settings::get(seccion, QStringLiteral("AddContactos"),
                                                 QStringLiteral("false")))
                .value_or(false);
    }
    return a;
}

struct TareaImportacion::Datos
{
    importacion::Pedido pedido;
    std::optional<RutinaCorta> enCurso;
    std::atomic<bool> parar = false;
    importacion::Resultado resultado;
    QString seccion; // the settings it was read from, where a list it makes is kept
    bool terminado = false;
    bool hecho = false; // the worker is over
    // The lines the worker said that the windows have not logged yet, under the mutex.
    std::mutex mutex;
    std::condition_variable logueadas;
    QStringList pendiente;
    bool tramoPedido = false;

    void pararTrabajador()
    {
        {
            const std::lock_guard lock(mutex);
            parar = true;
        }
        logueadas.notify_all();
        trabajador.esperar();
    }

    // Last: it goes first, waiting for its step, which writes into the members above.
    Trabajador trabajador;
};

TareaImportacion::TareaImportacion(const QString &ruta, bool soloContactos, bool borrarOrigen,
                                   const QString &lista, bool agregarContactos)
    : d(std::make_unique<Datos>())
{
    importacion::Pedido &p = d->pedido;
    p.ruta = ruta;
    p.soloContactos = soloContactos;
    p.borrarOrigen = borrarOrigen;
    p.lista = lista;
    p.agregarContactos = agregarContactos;
    // The gate closes as the job is made: nothing else starts between this and its first phase.
    const Rutina rutina = soloContactos ? Rutina::ImportacionContactos : Rutina::Importacion;
    d->enCurso.emplace(rutina);
    p.motivo = MotivoRutina(rutina);
    importacionActual = this;
    // The database it writes into is the one open now, known again by its identity: whatever is
    // open later, its lines go there or nowhere.
    p.base = BaseDeRutina::de(cnBaseDatos());
    // A program that ends under the import stops it between two of its transactions, before
    // anything it uses is taken down: the next import goes on from there.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { d->pararTrabajador(); });
}

TareaImportacion::~TareaImportacion()
{
    if (importacionActual == this)
        importacionActual = nullptr;
    // Only a job deleted under its worker gets here with it running: the worker stops, undoing
    // the transaction it is in, before what it writes into goes.
    d->pararTrabajador();
}

void TareaImportacion::recordarListaEn(const QString &seccion)
{
    d->seccion = seccion;
}

TareaImportacion *TareaImportacion::actual()
{
    return importacionActual;
}

void TareaImportacion::start()
{
    QTimer::singleShot(0, this, &TareaImportacion::preparar);
}

void TareaImportacion::preparar()
{
    importacion::Pedido &p = d->pedido;
    msLog(QStringLiteral("Preparando importacion de ") +
          (p.soloContactos ? QStringLiteral("Usuarios") : QStringLiteral("Dadovezo")));
    // What it says is heard as it happens, a transaction's lines at a time once committed.
    p.avance = [this, d = d.get()](QStringList lineas) {
        std::unique_lock lock(d->mutex);
        d->pendiente.append(std::move(lineas));
        if (!std::exchange(d->tramoPedido, true))
            QMetaObject::invokeMethod(this, &TareaImportacion::logTramo, Qt::QueuedConnection);
        d->logueadas.wait(lock,
                          [d] { return d->pendiente.size() <= kLogPendienteMax || d->parar; });
    };
    try {
        p.carpeta = runtime::writableProgramFolder();
    } catch (...) {
        msLog(QStringLiteral("Error importando el fichero ") + p.ruta + QStringLiteral(" :: ") +
              CausaDelError() + QStringLiteral(" (no se ha importado ninguna línea)"));
        return terminar();
    }
    d->trabajador.empezar(
        this,
        [p, &parar = d->parar, &resultado = d->resultado] {
            resultado = importacion::ejecutar(p, parar);
        },
        &TareaImportacion::hecho);
}

void TareaImportacion::hecho()
{
    try {
        d->trabajador.recoger();
    } catch (...) {
        d->resultado.log << QStringLiteral("Error importando el fichero ") + d->pedido.ruta +
                                QStringLiteral(" :: ") + CausaDelError();
    }
    // Kept at once, its list committed: a name left in the settings would make another list of
    // it at every import.
    const std::optional<qint64> creada = d->resultado.listaCreada;
    if (creada && !d->seccion.isEmpty() &&
        runtime::Settings::get(d->seccion, QStringLiteral("Lista")) == d->pedido.lista)
        runtime::Settings::set(d->seccion, QStringLiteral("Lista"), QString::number(*creada));
    {
        const std::lock_guard lock(d->mutex);
        d->pendiente.append(std::move(d->resultado.log));
        d->resultado.log.clear();
    }
    d->hecho = true;
    logTramo();
}

void TareaImportacion::logTramo()
{
    // A few lines at a time, for a few milliseconds a turn: the windows go on between turns, and
    // a worker that said more than they took waits for them.
    QElapsedTimer reloj;
    reloj.start();
    bool quedan = true;
    while (quedan && reloj.elapsed() < kLogMsPorTurno) {
        QStringList tanda;
        {
            const std::lock_guard lock(d->mutex);
            const qsizetype n = qMin(kLogPorTanda, d->pendiente.size());
            tanda = d->pendiente.first(n);
            d->pendiente.remove(0, n);
            quedan = !d->pendiente.isEmpty();
            if (!quedan)
                d->tramoPedido = false;
        }
        d->logueadas.notify_all();
        if (!tanda.isEmpty())
            msLogLineas(tanda);
    }
    if (quedan) {
        QTimer::singleShot(0, this, &TareaImportacion::logTramo);
        return;
    }
    if (d->hecho)
        terminar();
}

void TareaImportacion::terminar()
{
    if (d->terminado)
        return;
    d->terminado = true;
    const QString aviso = d->resultado.aviso;
    const bool guardado = d->resultado.guardado;
    d->resultado = {};
    // The gate opens before anyone hears of the end: whoever listens may start the next routine,
    // and a window listing the rows again reads them committed.
    d->enCurso.reset();
    if (importacionActual == this)
        importacionActual = nullptr;
    if (guardado)
        Q_EMIT AppEvents::instance().importStored();
    Q_EMIT finished();
    deleteLater();
    if (!aviso.isEmpty())
        runtime::MsgBox(aviso, runtime::Icon::Critical);
}

TareaImportacion *msImportar(const QString &ruta, bool soloContactos, bool borrarOrigen,
                             const QString &lista, bool agregarContactos)
{
    if (ruta.isEmpty())
        return nullptr;
    auto *tarea = new TareaImportacion(ruta, soloContactos, borrarOrigen, lista, agregarContactos);
    tarea->start();
    return tarea;
}

bool ImportarLinea(const QVariant &canal, const QVariant &numero, const QVariant &texto,
                   qint16 lista, bool soloContactos, bool agregarContactos)
{
    importacion::Importacion imp(cnBaseDatos());
    imp.lista = lista;
    imp.soloContactos = soloContactos;
    imp.agregarContactos = agregarContactos;
    bool ok = false;
    try {
        if (std::optional<importacion::LineaValida> linea =
                comprobarLinea(imp, canal.toString(), numero.toString(), texto.toString()))
            ok = guardarLinea(imp, std::move(*linea));
    } catch (const db::Error &e) {
        imp.log << QStringLiteral("Error importando el Destino : ") + numero.toString() +
                       QStringLiteral(" :: ") + e.description();
    }
    msLogLineas(imp.log);
    return ok;
}

qint16 CrearListaImportacion(const QString &nombre)
{
    QString n = nombre;
    try {
        const std::optional<importacion::ListaNueva> lista =
            importacion::planearLista(cnBaseDatos(), n);
        if (!lista)
            return 0;
        importacion::crearLista(cnBaseDatos(), *lista);
        return qint16(lista->numero);
    } catch (const db::Error &e) {
        msLog(QStringLiteral("Error creando la lista de Contactos: ") + e.description());
        return 0;
    }
}

void ObservarConexionImportacion(std::function<void(db::Connection &)> observador)
{
    importacion::observadorConexion() = std::move(observador);
}
