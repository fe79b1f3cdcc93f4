#include "scheduler/EncoladoProgramados.h"

#include "scheduler/ColaProgramada.h"
#include "scheduler/clsNextTarea.h"
#include "sending/Outbox.h"
#include "shell/AppEvents.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"

#include <QTimer>

EncoladoProgramados::EncoladoProgramados(db::Connection &c, bool pendientes)
    : m_conexion(c), m_pendientes(pendientes), m_origen(BaseDeRutina::de(c))
{}

EncoladoProgramados::~EncoladoProgramados() = default;

EncoladoProgramados *EncoladoProgramados::enviarAhora(db::Connection &c, qint32 codigo,
                                                      VentanaRutina ventana)
{
    auto *e = new EncoladoProgramados(c, false);
    e->m_tareas.append({codigo, false, {}});
    e->m_ventana = ventana;
    e->m_ventanaViva = ventana.objeto;
    return e;
}

EncoladoProgramados *EncoladoProgramados::pendientes(db::Connection &c)
{
    return new EncoladoProgramados(c, true);
}

void EncoladoProgramados::start()
{
    // A send-now is a routine from the click on: a close that comes before its first turn waits
    // for it rather than ending the program under the user's click.
    if (!m_pendientes)
        return intentar();
    // From the event loop: whoever started it hears of its end, even when there is nothing to do.
    QTimer::singleShot(0, this, &EncoladoProgramados::intentar);
}

void EncoladoProgramados::intentar()
{
    // A send-now only adds rows of its own, which no routine's work is harmed by: it goes at
    // once. The missed runs wait for a pass that may be queuing them.
    if (m_pendientes && MotivoOcupado()) {
        // Asked again once the routine that runs has ended.
        connect(&CompuertaAbierta::instance(), &CompuertaAbierta::abierta, this,
                &EncoladoProgramados::intentar,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    m_enCurso.emplace(Rutina::Programados, m_ventanaViva ? m_ventana : VentanaRutina());
    m_ocupado.emplace();
    if (!m_origen.abiertaEn(m_conexion)) {
        m_fallo = QStringLiteral("la base de datos ya no es aquella en la que se pidió el envío");
        return terminar();
    }
    if (m_pendientes) {
        // The main timer may have queued some of these runs while the question was open, or
        // while this job waited: the sends are judged now.
        try {
            clsNextTarea calculo(m_conexion);
            for (const Programa &programa : Programa::leer(
                     m_conexion,
                     QStringLiteral("SELECT * FROM Automaticos WHERE tareaProgramada=1"))) {
                calculo.cargar(programa);
                calculo.CalcularProximaTarea2();
                if (calculo.HayTarea() && calculo.FechaProximaTarea() > calculo.UltimaTarea() &&
                    clsNextTarea::Ahora() >= calculo.FechaProximaTarea())
                    m_tareas.append({programa.codigo, true, calculo.FechaProximaTarea()});
            }
        } catch (const db::Error &e) {
            m_fallo = e.description();
            return terminar();
        }
    }
    m_programas = qint16(m_tareas.size());
    if (m_tareas.isEmpty())
        return terminar();
    m_trabajador.empezar(
        this,
        [this, tareas = m_tareas, archivo = m_origen.archivo, identidad = m_origen.identidad,
         ahora = clsNextTarea::Ahora()] {
            QString motivo;
            if (!m_propia.open(archivo, db::kModeShareDenyNone, &motivo))
                throw db::Error(db::ErrorKind::Other, motivo);
            m_propia.setRoutine(MotivoRutina(Rutina::Programados));
            for (const Tarea &t : tareas) {
                if (!t.marcar && m_propia
                                     .scalar(QStringLiteral("select 1 from AboAuto where "
                                                            "automatico = ? limit 1"),
                                             {t.codigo})
                                     .isNull()) {
                    m_sinMensajes = true;
                    continue;
                }
                std::optional<cola::Marca> marca;
                if (t.marcar)
                    marca = cola::Marca{t.tarea, ahora};
                cola::Encolado e = cola::Empezar(m_propia, t.codigo, marca, identidad);
                // Written down from here on: what a failure leaves, the next pass finishes.
                m_aMedias = !e.terminado;
                for (;;) {
                    m_filas += e.filas;
                    m_rechazados += e.rechazados;
                    if (e.terminado)
                        break;
                    e = cola::Seguir(m_propia, identidad);
                }
                m_aMedias = false;
            }
        },
        &EncoladoProgramados::encolado);
}

void EncoladoProgramados::encolado()
{
    m_fallo = m_trabajador.recogerFallo();
    m_propia.close();
    outbox::LogDestinosNoValidos(std::exchange(m_rechazados, {}));
    terminar();
}

void EncoladoProgramados::terminar()
{
    // The gate opens before anyone hears of the end.
    m_ocupado.reset();
    m_enCurso.reset();
    if (m_filas > 0) {
        // Missed runs moved their sends' last and next runs; either kind filled the outbox.
        if (m_pendientes)
            Q_EMIT AppEvents::instance().programadosChanged();
        Q_EMIT AppEvents::instance().outboxChanged();
    }
    Q_EMIT finished();
    deleteLater();
}
