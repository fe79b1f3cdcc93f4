#include "scheduler/clsTareasPendientes.h"

#include "addressbook/BorradoContactos.h"
#include "runtime/Dialogs.h"
#include "scheduler/AnadidoProgramados.h"
#include "scheduler/BorradoDestinatarios.h"
#include "scheduler/ColaProgramada.h"
#include "scheduler/EncoladoProgramados.h"
#include "scheduler/clsNextTarea.h"
#include "sending/Numeros.h"
#include "sending/Outbox.h"
#include "shell/AppEvents.h"
#include "shell/RutinaCorta.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"

#include <QHash>
#include <QTimer>

#include <optional>

namespace {

const QString kProgramados = QStringLiteral("SELECT * FROM Automaticos WHERE tareaProgramada=1");

bool vencido(const clsNextTarea &calculo)
{
    return calculo.HayTarea() && calculo.FechaProximaTarea() > calculo.UltimaTarea() &&
           clsNextTarea::Ahora() >= calculo.FechaProximaTarea();
}

// What the passes of this process have looked at. A new queuer is made for every tick, so this
// lives beside the class rather than in it.
struct Vigilancia
{
    // Every send has been looked at up to here: the previous pass, or the program's start.
    QDateTime desde;
    // Sends whose due run could not be queued, with where their look must still start.
    QHash<qint32, QDateTime> atrasados;
    bool enPasada = false;
};

Vigilancia &vigilancia()
{
    static Vigilancia v;
    return v;
}

} // namespace

clsTareasPendientes::clsTareasPendientes() : clsTareasPendientes(cnBaseDatos()) {}

clsTareasPendientes::clsTareasPendientes(db::Connection &connection) : m_connection(connection) {}

void clsTareasPendientes::VigilarDesde(const QDateTime &desde)
{
    vigilancia().desde = desde;
    vigilancia().atrasados.clear();
}

namespace {

// One run of a send on `c`, which may be a connection of a worker's own: nothing here speaks to
// the windows. With `identidad` given, the database must still be the one the pass started on.
// Its recipients are read and queued a slice per transaction, each slice as it stands then; the
// first slice commits with the mark that the run was queued, so a pass cut short leaves either
// nothing (the next pass finds the run still due) or a run the next pass finishes.
cola::Encolado encolarEn(db::Connection &c, qint32 codigo, const QDateTime &tarea,
                         const QDateTime &marca, const QString &identidad = {})
{
    return cola::Entero(c, codigo, cola::Marca{tarea, marca}, identidad);
}

// Finishes what a kill left half done: the runs half queued (what they could not post is added
// to `rechazados`), a deletion of every contact, which must not leave half a book, and of every
// recipient of a send, which must not leave half a send to be queued; a choice of recipients
// half added is undone, as it must not go out half either.
void terminarRestos(db::Connection &c, QStringList &rechazados, const QString &identidad = {})
{
    while (borrado::Seguir(c, identidad) > 0) {
    }
    while (vaciado::Seguir(c, identidad) >= 0) {
    }
    while (anadido::Deshacer(c, identidad) >= 0) {
    }
    for (;;) {
        const cola::Encolado e = cola::Seguir(c, identidad);
        rechazados += e.rechazados;
        if (e.terminado)
            return;
    }
}

} // namespace

int clsTareasPendientes::encolar(qint32 codigo, const QDateTime &tarea, const QDateTime &marca)
{
    const cola::Encolado e = encolarEn(m_connection, codigo, tarea, marca);
    outbox::LogDestinosNoValidos(e.rechazados);
    return e.filas;
}

// One due-run pass, a send at a time: each due run is queued in its own transaction, so the pass
// may go back to the event loop between two sends.
struct clsTareasPendientes::Pasada
{
    explicit Pasada(db::Connection &connection) : calculo(connection) {}

    // Only one pass at a time: a forced send or a tick that comes while one goes between its
    // sends must not start a second over the rows it has read.
    std::optional<RutinaCorta> enCurso;
    QDateTime ahora;
    QList<Programa> programas;
    qsizetype siguiente = 0;
    clsNextTarea calculo;
    QHash<qint32, QDateTime> atrasados;
    QDateTime desdeComun;
    QList<clsNextTarea::Tramo> tramosComunes;
    qint16 vencidos = 0;
    // The send found due, to be queued next.
    struct Vencido
    {
        qint32 codigo = 0;
        QString nombre;
        QDateTime tarea;
        QDateTime desde; // where its look started
    } vencido;
    bool abierta = false;

    ~Pasada()
    {
        if (abierta)
            vigilancia().enPasada = false;
    }

    // A pass looks back to where the previous one stopped, so that no run falls between two
    // passes; a run queued already is kept out by the send's last run. Looking no further back
    // keeps a run that a new or edited schedule places before that moment from going out late.
    // With nothing known before now (no start given, the clock set back) it looks back a minute.
    QDateTime inicio(const QDateTime &desde) const
    {
        return desde.isValid() && desde <= ahora ? desde : ahora.addSecs(-60);
    }
};

bool clsTareasPendientes::empezar(Pasada &p)
{
    Vigilancia &v = vigilancia();
    if (v.enPasada)
        return false;
    v.enPasada = true;
    p.abierta = true;
    p.enCurso.emplace(Rutina::Programados);
    // Measured on the instant, not on the wall clock: the night the clocks go back, the wall
    // clock of a pass may read behind the previous one.
    p.ahora = clsNextTarea::Instante();
    try {
        p.programas = Programa::leer(m_connection, kProgramados);
    } catch (const db::Error &) {
        // Nothing was looked at: the next pass looks back as far as this one would have.
        return false;
    }
    // Every send but one held back looks back to the same instant: the wall-clock times that
    // gives are worked out once.
    p.desdeComun = p.inicio(v.desde);
    p.tramosComunes = clsNextTarea::Tramos(p.desdeComun, p.ahora);
    return true;
}

bool clsTareasPendientes::buscar(Pasada &p)
{
    const Vigilancia &v = vigilancia();
    while (p.siguiente < p.programas.size()) {
        const Programa &programa = p.programas.at(p.siguiente++);
        const auto atrasado = v.atrasados.constFind(programa.codigo);
        const bool comun = atrasado == v.atrasados.cend();
        const QDateTime desde = comun ? p.desdeComun : p.inicio(*atrasado);
        p.calculo.cargar(programa);
        p.calculo.CalcularVencida(comun ? p.tramosComunes : clsNextTarea::Tramos(desde, p.ahora));
        if (!p.calculo.HayTarea() || !(p.calculo.FechaProximaTarea() > p.calculo.UltimaTarea()))
            continue;
        ++p.vencidos;
        p.vencido = {programa.codigo, programa.nombre, p.calculo.FechaProximaTarea(), desde};
        return true;
    }
    return false;
}

void clsTareasPendientes::encolarVencido(Pasada &p)
{
    const Pasada::Vencido &vencido = p.vencido;
    try {
        encolar(vencido.codigo, vencido.tarea, vencido.tarea);
    } catch (const db::Error &e) {
        noEncolado(p, e);
    }
}

void clsTareasPendientes::noEncolado(Pasada &p, const db::Error &e)
{
    const Pasada::Vencido &vencido = p.vencido;
    // Nothing of this run was queued; the next pass looks back to it again.
    p.atrasados.insert(vencido.codigo, vencido.desde);
    msLog(QStringLiteral("No se pudo encolar el Envío Múltiple '") + vencido.nombre +
          QStringLiteral("': ") + e.description());
}

qint16 clsTareasPendientes::terminar(Pasada &p)
{
    Vigilancia &v = vigilancia();
    v.desde = p.ahora;
    v.atrasados = std::move(p.atrasados);
    if (p.vencidos > 0)
        avisarEncolados();
    return p.vencidos;
}

void clsTareasPendientes::avisarEncolados()
{
    // The runs queued moved their sends' last and next runs, and the outbox took their rows.
    Q_EMIT AppEvents::instance().programadosChanged();
    Q_EMIT AppEvents::instance().outboxChanged();
}

qint16 clsTareasPendientes::ReLoad()
{
    Pasada p(m_connection);
    if (!empezar(p))
        return 0;
    try {
        QStringList rechazados;
        terminarRestos(m_connection, rechazados);
        outbox::LogDestinosNoValidos(rechazados);
    } catch (const db::Error &e) {
        msLog(QStringLiteral("No se pudo terminar de encolar un Envío Múltiple: ") +
              e.description());
    }
    while (buscar(p))
        encolarVencido(p);
    return terminar(p);
}

PasadaProgramados::PasadaProgramados(db::Connection &connection)
    : m_conexion(connection), m_tareas(connection),
      m_pasada(std::make_unique<clsTareasPendientes::Pasada>(connection))
{}

PasadaProgramados::~PasadaProgramados() = default;

bool PasadaProgramados::start()
{
    try {
        if (m_tareas.empezar(*m_pasada)) {
            // Known before the first send is read: what the pass reads, it reads here.
            m_origen = BaseDeRutina::de(m_conexion);
            m_restos = cola::HayRestos(m_conexion) || borrado::Pendiente(m_conexion) ||
                       vaciado::Pendiente(m_conexion) || anadido::Pendiente(m_conexion);
            m_hayVencido = m_tareas.buscar(*m_pasada);
            if (m_hayVencido || m_restos) {
                QTimer::singleShot(0, this, &PasadaProgramados::paso);
                return true;
            }
            m_vencidos = m_tareas.terminar(*m_pasada);
        }
    } catch (...) {
        logFallo();
    }
    m_terminada = true;
    m_pasada.reset();
    return false;
}

void PasadaProgramados::paso()
{
    if (!m_origen.abiertaEn(m_conexion)) {
        msLog(QStringLiteral("La pasada de envíos programados empezó en otra base de datos (") +
              m_origen.archivo + QStringLiteral("): no sigue en la abierta."));
        return terminar(false);
    }
    // A send of many recipients takes longer than the windows may wait: its rows are written on
    // the worker, through a connection of the pass's own to the same file, a short transaction
    // at a time; the main connection stays free meanwhile and holds no transaction. The runs a
    // kill left half queued are finished first.
    std::optional<clsTareasPendientes::Pasada::Vencido> vencido;
    if (m_hayVencido)
        vencido = m_pasada->vencido;
    m_trabajador.empezar(
        this,
        [this, vencido, restos = std::exchange(m_restos, false), archivo = m_origen.archivo,
         identidad = m_origen.identidad] {
            QString motivo;
            if (!m_propia.isOpen()) {
                if (!m_propia.open(archivo, db::kModeShareDenyNone, &motivo))
                    throw db::Error(db::ErrorKind::Other, motivo);
                m_propia.setRoutine(MotivoRutina(Rutina::Programados));
            }
            QStringList rechazados;
            if (restos)
                terminarRestos(m_propia, rechazados, identidad);
            if (vencido) {
                const cola::Encolado e =
                    encolarEn(m_propia, vencido->codigo, vencido->tarea, vencido->tarea, identidad);
                rechazados += e.rechazados;
            }
            m_rechazados = rechazados;
        },
        &PasadaProgramados::encolado);
}

void PasadaProgramados::encolado()
{
    try {
        m_trabajador.recoger();
        outbox::LogDestinosNoValidos(std::exchange(m_rechazados, {}));
    } catch (const db::Error &e) {
        if (m_hayVencido)
            m_tareas.noEncolado(*m_pasada, e);
        else
            msLog(QStringLiteral("No se pudo terminar de encolar un Envío Múltiple: ") +
                  e.description());
    } catch (...) {
        return fallar();
    }
    try {
        m_hayVencido = m_tareas.buscar(*m_pasada);
        if (m_hayVencido)
            return paso();
    } catch (...) {
        return fallar();
    }
    terminar(true);
}

void PasadaProgramados::logFallo()
{
    // As the tick said it when the pass ran inside it.
    msLog(CausaDelError());
}

void PasadaProgramados::fallar()
{
    logFallo();
    // What it did not look at is looked at by the next pass, from where this one started.
    terminar(false);
}

void PasadaProgramados::terminar(bool completa)
{
    if (m_terminada)
        return;
    m_terminada = true;
    if (completa)
        m_vencidos = m_tareas.terminar(*m_pasada);
    // The gate opens before anyone hears of the end.
    m_pasada.reset();
    m_propia.close();
    Q_EMIT finished();
    deleteLater();
}

qint16 PasadaProgramados::vencidos() const
{
    return m_vencidos;
}

EncoladoProgramados *clsTareasPendientes::PendientesEnviar(QWidget *owner)
{
    clsNextTarea calculo(m_connection);
    bool hayVencido = false;
    for (const Programa &programa : Programa::leer(m_connection, kProgramados)) {
        calculo.cargar(programa);
        calculo.CalcularProximaTarea2();
        if (!vencido(calculo))
            continue;
        // Only the first due send decides: a run of another day ends the check.
        if (calculo.FechaProximaTarea().date() != clsNextTarea::Ahora().date())
            return nullptr;
        hayVencido = true;
        break;
    }
    if (!hayVencido)
        return nullptr;
    if (runtime::MsgBox(QStringLiteral("Tiene mensajes programados para hoy pendientes de enviar") +
                            QStringLiteral("\r\n\r\n") + QStringLiteral("¿Desea enviarlos ahora?"),
                        runtime::Icon::Information, runtime::Buttons::YesNo, {}, 1,
                        owner) != runtime::Answer::Yes)
        return nullptr;
    // Another routine may have started while the question was open: the runs are queued once
    // it ends, never dropped.
    EncoladoProgramados *job = EncoladoProgramados::pendientes(m_connection);
    job->start();
    return job;
}
