#include "scheduler/clsTareasPendientes.h"

#include "runtime/Dialogs.h"
#include "scheduler/clsNextTarea.h"
#include "sending/Numeros.h"
#include "sending/Outbox.h"
#include "shell/RutinaCorta.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"

#include <QHash>
#include <QScopeGuard>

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

int clsTareasPendientes::encolar(qint32 codigo, const QDateTime &tarea, const QDateTime &marca)
{
    // The rows and the mark that says they were queued commit together: a pass cut short
    // leaves neither, and the next pass finds the run still due; a committed run is never due
    // again.
    db::Transaction t(m_connection);
    const db::Recordset rs = m_connection.query(
        QStringLiteral("Select AboAuto.abonado, AboAuto.mensaje, Abonados.canal from AboAuto, "
                       "Abonados where AboAuto.abonado=Abonados.codigo And automatico=? "
                       "order by AboAuto.id_AboAuto"),
        {codigo});
    if (rs.RecordCount() == 0)
        return 0;
    // The mark moves only forward from a run older than this one: a pass that read the send
    // before another pass (or the start-up offer) queued the run finds nothing left to do.
    if (m_connection.execute(QStringLiteral("update automaticos set ultimatarea=? where codigo=? "
                                            "and (ultimatarea is null or "
                                            "coalesce(datetime(ultimatarea),'') < ?)"),
                             {db::dateTimeText(marca), codigo, db::dateTimeText(tarea)}) == 0)
        return 0;
    QStringList rechazados;
    for (const QVariantList &row : rs.rows()) {
        const Numeros::Destino destino = Numeros::leerDestino(row.value(0).toString());
        if (!destino.valido()) {
            rechazados << row.value(0).toString();
            continue;
        }
        outbox::Encolar(m_connection, destino.numero, row.value(1).toString(),
                        qint16(row.value(2).toInt()));
    }
    t.commit();
    outbox::LogDestinosNoValidos(rechazados);
    return int(rs.RecordCount());
}

qint16 clsTareasPendientes::ReLoad()
{
    // A pass lets events through when it logs; a tick or a forced send reached that way must not
    // start a second pass over the rows this one has read.
    Vigilancia &v = vigilancia();
    if (v.enPasada)
        return 0;
    v.enPasada = true;
    const auto fin = qScopeGuard([&v] { v.enPasada = false; });

    const RutinaCorta enCurso(Rutina::Programados);
    // Measured on the instant, not on the wall clock: the night the clocks go back, the wall
    // clock of a pass may read behind the previous one.
    const QDateTime ahora = clsNextTarea::Instante();
    QList<Programa> programas;
    try {
        programas = Programa::leer(m_connection, kProgramados);
    } catch (const db::Error &) {
        // Nothing was looked at: the next pass looks back as far as this one would have.
        return 0;
    }
    // A pass looks back to where the previous one stopped, so that no run falls between two
    // passes; a run queued already is kept out by the send's last run. Looking no further back
    // keeps a run that a new or edited schedule places before that moment from going out late.
    // With nothing known before now (no start given, the clock set back) it looks back a minute.
    auto inicio = [&ahora](const QDateTime &desde) {
        return desde.isValid() && desde <= ahora ? desde : ahora.addSecs(-60);
    };
    clsNextTarea calculo(m_connection);
    QHash<qint32, QDateTime> atrasados;
    // Every send but one held back looks back to the same instant: the wall-clock times that
    // gives are worked out once.
    const QDateTime desdeComun = inicio(v.desde);
    const QList<clsNextTarea::Tramo> tramosComunes = clsNextTarea::Tramos(desdeComun, ahora);
    qint16 vencidos = 0;
    for (const Programa &programa : programas) {
        const auto atrasado = v.atrasados.constFind(programa.codigo);
        const bool comun = atrasado == v.atrasados.cend();
        const QDateTime desde = comun ? desdeComun : inicio(*atrasado);
        calculo.cargar(programa);
        calculo.CalcularVencida(comun ? tramosComunes : clsNextTarea::Tramos(desde, ahora));
        if (!calculo.HayTarea() || !(calculo.FechaProximaTarea() > calculo.UltimaTarea()))
            continue;
        ++vencidos;
        try {
            encolar(calculo.codigo(), calculo.FechaProximaTarea(), calculo.FechaProximaTarea());
        } catch (const db::Error &e) {
            // Nothing of this run was queued; the next pass looks back to it again.
            atrasados.insert(programa.codigo, desde);
            msLog(QStringLiteral("No se pudo encolar el Envío Múltiple '") + programa.nombre +
                  QStringLiteral("': ") + e.description());
        }
    }
    v.desde = ahora;
    v.atrasados = std::move(atrasados);
    return vencidos;
}

qint16 clsTareasPendientes::PendientesEnviar(QWidget *owner)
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
            return 0;
        hayVencido = true;
        break;
    }
    if (!hayVencido)
        return 0;
    if (runtime::MsgBox(QStringLiteral("Tiene mensajes programados para hoy pendientes de enviar") +
                            QStringLiteral("\r\n\r\n") + QStringLiteral("¿Desea enviarlos ahora?"),
                        runtime::Icon::Information, runtime::Buttons::YesNo, {}, 1,
                        owner) != runtime::Answer::Yes)
        return 0;

    // The main timer keeps ticking while the question is open and may have queued some of these
    // runs meanwhile: the sends are judged again now.
    const RutinaEnCurso enCurso(Rutina::Programados);
    qint16 encolados = 0;
    for (const Programa &programa : Programa::leer(m_connection, kProgramados)) {
        calculo.cargar(programa);
        calculo.CalcularProximaTarea2();
        if (!vencido(calculo))
            continue;
        ++encolados;
        encolar(calculo.codigo(), calculo.FechaProximaTarea(), clsNextTarea::Ahora());
    }
    return encolados;
}
