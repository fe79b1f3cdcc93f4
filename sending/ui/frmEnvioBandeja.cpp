#include "sending/ui/frmEnvio.h"

#include "controls/ListaVista.h"
#include "controls/crtAutoComplete.h"
#include "runtime/Dialogs.h"
#include "sending/Outbox.h"
#include "sending/Permisos.h"
#include "sending/ui/RellenoBandeja.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

// The send window's outbox list and the commands on its rows.

namespace {

// The list's sort direction outlives the window: it flips on every header click for the rest
// of the program's run. 0 unset, 1 on (descending), 2 off.
int s_ordenBandeja = 0;

} // namespace

// ---------------------------------------------------------------------------------------------
// Outbox list

void frmEnvio::msAbrirBandeja()
{
    m_cuenta = -1;
}

void frmEnvio::msCargarBandeja()
{
    try {
        msCargarBandeja(outbox::MarcaBandeja(cnBaseDatos()));
    } catch (const db::Error &e) {
        // The timer and the row commands keep the list as it was; opening the window and
        // queuing say why the outbox cannot be read.
        if (m_avisarErrores)
            runtime::MsgBox(QStringLiteral("Encontrado Error: ") + e.description(),
                            runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
    }
}

void frmEnvio::msCargarBandeja(const outbox::Marca &marca)
{
    const int filas = marca.filas;
    // Rows sent while as many were queued leave the count as it was, never the highest Id.
    const bool cambiada = filas != m_cuenta || marca.ultimo != m_ultimoId;
    if (cambiada && m_cargada && filas >= RellenoBandeja::kFilasAparte) {
        // Its count is said with its rows.
        m_cuenta = filas;
        m_ultimoId = marca.ultimo;
        return m_relleno->pedir(cnBaseDatos().path(), filas);
    }
    if (cambiada)
        m_relleno->descartar();
    if (filas == 0) {
        if (modelo->rowCount() > 0)
            modelo->clear();
        m_cuenta = 0;
        m_ultimoId = 0;
    } else if (cambiada) {
        m_cuenta = filas;
        // The timer refills the list under the user's hand: the message they chose stays
        // chosen, wherever its row lands.
        SeleccionRecordada seleccion(ListView1, {0});
        modelo->rellenar(cnBaseDatos(), qMax(0, m_cuenta));
        m_ultimoId = modelo->ultimoId();
        seleccion.volver();
    }
    lblcont->setText(outbox::TextoPendientes(filas));
}

void frmEnvio::msActualizaLista()
{
    msAbrirBandeja();
    m_cuenta = -1;
    msCargarBandeja();
}

void frmEnvio::seguirBandeja()
{
    if (!m_cargada || m_descargado)
        return;
    // A large outbox is read again elsewhere, without counting it here first: the windows do
    // not wait for it.
    if (m_cuenta >= RellenoBandeja::kFilasAparte)
        return m_relleno->pedir(cnBaseDatos().path(), m_cuenta);
    msActualizaLista();
}

int frmEnvio::filaSeleccionada() const
{
    const QModelIndexList filas = ListView1->selectionModel()->selectedRows();
    return filas.isEmpty() ? -1 : filas.first().row();
}

bool frmEnvio::confirmarFila(const QString &inicio, int fila)
{
    return runtime::MsgBox(modelo->pregunta(inicio, fila), runtime::Icon::Exclamation,
                           runtime::Buttons::YesNo, {}, 2, this) == runtime::Answer::Yes;
}

// The outbox changed under the list: every window that shows it, this one too, reads it again.
void frmEnvio::bandejaCambiada()
{
    Q_EMIT AppEvents::instance().outboxChanged();
}

void frmEnvio::cmdEliminar_Click()
{
    const int fila = filaSeleccionada();
    if (fila < 0)
        return;
    const QString id = modelo->text(fila, 0);
    if (!permisos::Confirmada(
            permisos::Accion::EliminarMensaje, this,
            [&] { return confirmarFila(QStringLiteral("¿Realmente desea eliminar el "), fila); },
            id.toLongLong()))
        return;
    try {
        outbox::Eliminar(cnBaseDatos(), id);
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("Error eliminando el mensaje: ") + e.description(),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    bandejaCambiada();
}

void frmEnvio::cmdEliminarTodos_Click()
{
    if (!permisos::Confirmada(permisos::Accion::VaciarBandeja, this, [this] {
            return runtime::MsgBox(QStringLiteral("¿Realmente desea eliminar todos los mensajes "
                                                  "de la Bandeja de Salida?\r\n"),
                                   runtime::Icon::Exclamation, runtime::Buttons::YesNo, {}, 2,
                                   this) == runtime::Answer::Yes;
        }))
        return;
    try {
        outbox::Vaciar(cnBaseDatos());
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("Error eliminando los mensajes: ") + e.description(),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    bandejaCambiada();
}

void frmEnvio::cmdModificar_Click()
{
    const int fila = filaSeleccionada();
    if (fila < 0)
        return;
    const QString id = modelo->text(fila, 0);
    if (!permisos::Confirmada(
            permisos::Accion::ModificarMensaje, this,
            [&] {
                return confirmarFila(QStringLiteral("Desea modificar el "), fila) && !id.isEmpty();
            },
            id.toLongLong()))
        return;
    // The boxes hold one message: one taken back before and not queued again leaves them now,
    // so it goes back to the outbox first.
    devolverRetirado();
    try {
        std::optional<outbox::Retirado> r = outbox::Retirar(cnBaseDatos(), id.toLongLong());
        if (!r)
            return;
        txtDestinos->setText(r->abonado);
        crtAutoComplete1->setTexto(r->abonado);
        txtMensaje->setPlainText(r->mensaje);
        // The message goes back under its own account, which the box shows now, whichever the
        // user had chosen: queued again as it is, it costs and reads as it did.
        iCanal = r->canal;
        ImageCombo1->setCurrentIndex(-1);
        m_retirado = std::move(r);
        msCargarCanales(false);
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("Error modificando el mensaje: ") + e.description(),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    bandejaCambiada();
}

void frmEnvio::devolverRetirado()
{
    if (!m_retirado || !outbox::DevolverORegistrar(cnBaseDatos(), *m_retirado))
        return;
    m_retirado.reset();
    Q_EMIT AppEvents::instance().outboxChanged();
}

void frmEnvio::ListView1_ColumnClick(int column)
{
    const Qt::SortOrder orden = alternarOrden(s_ordenBandeja);
    modelo->sort(column, orden);
    mostrarOrden(modelo, column, orden);
}
