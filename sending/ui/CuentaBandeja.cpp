/*
 * Runs one outbox count at a time on m_trabajador and reports it through contada when the worker
 * returns. Between counts it keeps its own read-only connection, which is reopened only when the
 * file changes or a count fails.
 */
#include "sending/ui/CuentaBandeja.h"

CuentaBandeja::CuentaBandeja(QObject *parent) : QObject(parent) {}

CuentaBandeja::~CuentaBandeja() = default;

void CuentaBandeja::pedir(const QString &archivo)
{
    if (m_trabajador.ocupado() || archivo.isEmpty())
        return;
    m_archivo = archivo;
    m_trabajador.empezar(
        this,
        [this, archivo] {
            // Another database opened since the last count: its own file is the one read.
            if (m_conexion.isOpen() && m_conexion.path() != archivo)
                m_conexion.close();
            QString motivo;
            // The connection opens only when needed and stays open for later counts of the same
            // file. If opening fails, a db::Error is thrown, and alVolver absorbs it.
            if (!m_conexion.isOpen() && !m_conexion.open(archivo, db::kModeRead, &motivo))
                throw db::Error(db::ErrorKind::Other, motivo);
            m_marca = outbox::MarcaBandeja(m_conexion);
        },
        &CuentaBandeja::alVolver);
}

void CuentaBandeja::alVolver()
{
    try {
        m_trabajador.recoger();
    } catch (const std::exception &) {
        m_conexion.close();
        return;
    }
    Q_EMIT contada(m_archivo, m_marca);
}
