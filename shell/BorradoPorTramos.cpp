/*
 * Runs the deletion on the worker. It opens a connection of its own on the job's file, writes the
 * deletion down in one committed transaction, then calls seguir until it returns a negative count,
 * adding up the rows of each slice. hecho collects the outcome on the window's side and frees the
 * gate before announcing the end.
 */
#include "shell/BorradoPorTramos.h"

BorradoPorTramos::BorradoPorTramos(db::Connection &c, Rutina rutina, VentanaRutina ventana,
                                   Pasos pasos)
    : m_rutina(rutina), m_pasos(std::move(pasos)), m_origen(BaseDeRutina::de(c)),
      m_enCurso(std::make_unique<RutinaEnCurso>(rutina, ventana)),
      m_ocupado(std::make_unique<runtime::BusyRoutine>())
{}

BorradoPorTramos::~BorradoPorTramos() = default;

void BorradoPorTramos::start()
{
    m_trabajador.empezar(
        this,
        [this, archivo = m_origen.archivo, identidad = m_origen.identidad] {
            QString motivo;
            if (!m_propia.open(archivo, db::kModeShareDenyNone, &motivo))
                throw db::Error(db::ErrorKind::Other, motivo);
            m_propia.setRoutine(MotivoRutina(m_rutina));
            {
                db::Transaction t(m_propia);
                m_pasos.empezar(m_propia);
                t.commit();
            }
            try {
                // On failure the deletion is abandoned and the error rethrown so recogerFallo
                // receives it; an error from abandonar itself is dropped.
                for (int n; (n = m_pasos.seguir(m_propia, identidad)) >= 0;)
                    m_borrados += n;
            } catch (const db::Error &) {
                // What is left stays: the user is told what went and what did not.
                try {
                    m_pasos.abandonar(m_propia);
                } catch (const db::Error &) {
                }
                throw;
            }
        },
        &BorradoPorTramos::hecho);
}

void BorradoPorTramos::hecho()
{
    m_fallo = m_trabajador.recogerFallo();
    m_propia.close();
    // The gate opens before anyone hears of the end.
    m_ocupado.reset();
    m_enCurso.reset();
    Q_EMIT finished();
    // The job deletes itself after finished has been emitted.
    deleteLater();
}
