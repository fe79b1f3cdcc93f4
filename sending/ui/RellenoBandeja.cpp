/*
 * Runs one read at a time: pedir starts it or, while one runs, sets m_otra; empezar reads on the
 * worker into a fresh list sorted as the window's; alVolver drops it if discarded, reads again if
 * another was asked or the sort changed, and else moves its rows into the window's list and emits
 * tomadas.
 */
#include "sending/ui/RellenoBandeja.h"

#include "controls/ListaVista.h"

RellenoBandeja::RellenoBandeja(BandejaModelo *destino, QTreeView *vista)
    : QObject(destino), m_destino(destino), m_vista(vista)
{}

RellenoBandeja::~RellenoBandeja()
{
    m_trabajador.esperar();
}

void RellenoBandeja::pedir(const QString &archivo, int previstas)
{
    m_archivo = archivo;
    m_previstas = previstas;
    if (m_enCurso) {
        m_otra = true;
        // A new request outweighs an earlier descartar: its rows are wanted.
        m_descartada = false;
        return;
    }
    empezar();
}

void RellenoBandeja::descartar()
{
    // Only a running read can be dropped; with none running, the next read must not be.
    m_descartada = m_enCurso;
    m_otra = false;
}

void RellenoBandeja::empezar()
{
    m_enCurso = true;
    m_descartada = false;
    m_otra = false;
    m_nuevo = std::make_unique<BandejaModelo>(nullptr);
    // Read in the order the list shows now; a sort the user asks for meanwhile is asked again
    // at the handing over.
    m_nuevo->setSortingOn(m_destino->sortingOn());
    m_nuevo->setSortState(m_destino->sortColumn(), m_destino->sortOrder());
    m_trabajador.empezar(
        this,
        [this, archivo = m_archivo, previstas = m_previstas] {
            if (m_abierto != archivo) {
                m_conexion.close();
                // Cleared before opening, so a failed open is retried on the next read.
                m_abierto.clear();
                QString motivo;
                if (!m_conexion.open(archivo, db::kModeRead, &motivo))
                    throw db::Error(db::ErrorKind::Other, motivo);
                m_abierto = archivo;
            }
            m_nuevo->rellenar(m_conexion, previstas);
        },
        &RellenoBandeja::alVolver);
}

void RellenoBandeja::alVolver()
{
    m_enCurso = false;
    // Owned here on every path: a restart in empezar makes its own list.
    const std::unique_ptr<BandejaModelo> nuevo = std::move(m_nuevo);
    bool leida = true;
    try {
        m_trabajador.recoger();
    } catch (...) {
        leida = false;
    }
    if (std::exchange(m_descartada, false))
        return;
    const bool otroOrden = nuevo->sortingOn() != m_destino->sortingOn() ||
                           nuevo->sortColumn() != m_destino->sortColumn() ||
                           nuevo->sortOrder() != m_destino->sortOrder();
    // A failed read is not repeated for a sort change alone.
    if (m_otra || (leida && otroOrden)) {
        // Out of date before it came: read again.
        empezar();
        return;
    }
    if (!leida)
        return;
    SeleccionRecordada seleccion(m_vista, {0});
    m_destino->tomarFilas(*nuevo);
    seleccion.volver();
    Q_EMIT tomadas(m_destino->rowCount(), m_destino->ultimoId());
}
