/*
 * Shows every account in a sortable list and runs the add, edit, delete, make-principal, balance
 * and top-up actions on the chosen line. adoPrimaryRS holds the rows from Canales::Todas;
 * msLlenarLista turns them into lines that keep each account's number. buscarSeleccionada
 * requeries the rows and leaves them on the chosen row, which the actions then read. After a
 * change the window refills its list and tells the send window and AppEvents listeners, and after
 * adding or deleting it first makes sure some account is principal. Two named actions let other
 * windows show or refresh it.
 */
#include "accounts/ui/frmCanales.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/frmNewCanal.h"
#include "accounts/ui/frmWregistro.h"
#include "controls/ListaItem.h"
#include "controls/ListaVista.h"
#include "controls/ShowHeaderIcon.h"
#include "controls/XPButton.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "sending/ConsultaSaldo.h"
#include "sending/Permisos.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/AppEvents.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

using runtime::Answer;
using runtime::Buttons;
using runtime::Icon;

namespace {

// Shared by every showing of the window while the program runs: the first header click sorts
// descending.
bool bOrdenDescendente = false;

// Where a line keeps its account's number.
constexpr int kClave = Qt::UserRole;

// Shown whenever the chosen line no longer matches a row, or when a change finds no account with
// that number.
const QString kCuentaAusente =
    QStringLiteral("La Cuenta elegida ya no existe o ha cambiado; no se hace nada con ella.");

QPushButton *boton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    // With autoDefault off, a focused button does not become the default one.
    b->setAutoDefault(false);
    return b;
}

void mostrar()
{
    frmCanales *form = runtime::Forms::get<frmCanales>();
    // If this window's load met a missing column, it is unloaded and the invalid-database action
    // runs in its place, so the list is never shown from an unusable file.
    if (form->baseDatosNoValida()) {
        runtime::Forms::unload<frmCanales>();
        runtime::Forms::run(QStringLiteral("mdiMain.msBaseDatosNoValida"));
        return;
    }
    runtime::Forms::showChild(form);
}

// Registered during static initialization, so "frmCanales.Show" and "frmCanales.msrefrescar" can
// be run by name. The refresh action only touches a window that already exists.
const bool registered = runtime::Forms::registerAction(QStringLiteral("frmCanales.Show"),
                                                       [](const QVariantList &) {
                                                           mostrar();
                                                           return QVariant();
                                                       }) &&
                        runtime::Forms::registerAction(
                            QStringLiteral("frmCanales.msrefrescar"), [](const QVariantList &) {
                                if (frmCanales *form = runtime::Forms::find<frmCanales>())
                                    form->msrefrescar();
                                return QVariant();
                            });

} // namespace

frmCanales::frmCanales(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCanales"));
    setWindowTitle(QStringLiteral("Cuentas"));
    setWindowIcon(ImageLists::imageList4(19));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    prepararLista(ListView1);
    ListView1->setHeaderLabels({QStringLiteral("Cuenta"), QStringLiteral("Remitente"),
                                QStringLiteral("Principal"), QStringLiteral("Saldo"),
                                QStringLiteral("Usuario"), QStringLiteral("Codigo de Cuenta")});
    // The last column takes what is left: at the window's own size, enough for its header.
    ListView1->setColumnWidth(0, 140);
    ListView1->setColumnWidth(1, 100);
    ListView1->setColumnWidth(2, 65);
    ListView1->setColumnWidth(3, 65);
    ListView1->setColumnWidth(4, 95);

    cmdAdd = boton(this, "cmdAdd", QStringLiteral("Ag&regar Cuenta"));
    cmdEdit = boton(this, "cmdEdit", QStringLiteral("&Editar cuenta"));
    cmdDelete = boton(this, "cmdDelete", QStringLiteral("E&liminar Cuenta"));
    cmdPrede = boton(this, "cmdPrede", QStringLiteral("Hacer Cuenta &Principal"));
    cmdRegistro = boton(this, "cmdRegistro",
                        QStringLiteral("Registrar &NUEVA CUENTA en Plataforma de Dadovezo"));
    cmdClose = boton(this, "cmdClose", QStringLiteral("&Cerrar"));
    cmdGetSaldo = nuevoXPButton(this, "cmdGetSaldo", QStringLiteral("Ver Saldo"),
                                QStringLiteral("saldo"), 0x00FFFFFF, 0x000080FF);
    cmdGetSaldo->setToolTip(QStringLiteral("Consultar Saldo de Cuenta"));
    cmdRecarga = nuevoXPButton(this, "cmdRecarga", QStringLiteral("Recarga"),
                               QStringLiteral("recarga"), 0x00FFFFFF, 0x000080FF);
    cmdRecarga->setToolTip(QStringLiteral("Ir a página de Recarga de Saldo"));

    auto *derecha = new QVBoxLayout;
    for (QPushButton *b : {cmdAdd, cmdEdit, cmdDelete, cmdPrede})
        derecha->addWidget(b);
    derecha->addSpacing(12);
    derecha->addWidget(cmdGetSaldo);
    derecha->addWidget(cmdRecarga);
    derecha->addStretch();
    derecha->addWidget(cmdClose);
    auto *arriba = new QHBoxLayout;
    arriba->addWidget(ListView1, 1);
    arriba->addLayout(derecha);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(arriba);
    layout->addWidget(cmdRegistro);
    resize(780, 360);

    connect(cmdAdd, &QPushButton::clicked, this, &frmCanales::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmCanales::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmCanales::cmdDelete_Click);
    connect(cmdPrede, &QPushButton::clicked, this, &frmCanales::cmdPrede_Click);
    connect(cmdRegistro, &QPushButton::clicked, this, &frmCanales::cmdRegistro_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmCanales::descargar);
    // Another database opened: its accounts are the ones shown.
    connect(&AppEvents::instance(), &AppEvents::databaseReopened, this, &frmCanales::msrefrescar);
    connect(cmdGetSaldo, &XPButton::Click, this, &frmCanales::cmdGetSaldo_Click);
    // The top-up button acts on mouse press, not on click.
    connect(cmdRecarga, &XPButton::MouseDown, this, [this] { cmdRecarga_MouseDown(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { cmdEdit_Click(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            &frmCanales::ListView1_ColumnClick);

    // Load.
    try {
        // A failed query is swallowed here; the list fill below decides whether the window is
        // usable.
        adoPrimaryRS = Canales::Todas();
    } catch (const db::Error &) {
    }
    // The window is not visible yet, so a missing column only sets this flag, which mostrar reads.
    m_baseDatosNoValida = !msLlenarLista();
    ShowHeaderIcon(ListView1->model(), 0, 0, true);
}

bool frmCanales::msLlenarLista()
{
    // The line the user chose stays chosen across a refill; without one the first line is,
    // since that is the line the list shows as current and the buttons act on.
    const QList<QTreeWidgetItem *> antes = ListView1->selectedItems();
    // The chosen account is remembered by its number, not by its line, since every line is
    // rebuilt.
    const QVariant elegida = antes.isEmpty() ? QVariant() : antes.first()->data(0, kClave);
    try {
        ListView1->clear();
        if (adoPrimaryRS.RecordCount() >= 1) {
            adoPrimaryRS.MoveFirst();
            QList<QTreeWidgetItem *> items;
            // A missing column leaves the rows read so far to nobody.
            const auto sinLista = qScopeGuard([&items] { qDeleteAll(items); });
            while (!adoPrimaryRS.Eof()) {
                const db::Recordset &rs = adoPrimaryRS;
                auto *item = new ListaItem(QStringList{
                    rs.text(QStringLiteral("Nombre")), rs.text(QStringLiteral("Remitente")),
                    rs.field(QStringLiteral("Principal")).toInt() == 1 ? QStringLiteral("Sí")
                                                                       : QStringLiteral("No"),
                    rs.field(QStringLiteral("Saldo")).toString(),
                    rs.text(QStringLiteral("Usuario")),
                    rs.field(QStringLiteral("Canal")).toString()});
                // Names need not be unique, nor given: the line keeps its account's number.
                item->setData(0, kClave, rs.integer(QStringLiteral("Canal")));
                // Balances and account numbers sort as numbers.
                if (const QVariant saldo = rs.field(QStringLiteral("Saldo")); !saldo.isNull())
                    item->setData(3, kRolOrden, saldo.toLongLong());
                item->setData(5, kRolOrden, rs.integer(QStringLiteral("Canal")));
                items << item;
                adoPrimaryRS.MoveNext();
            }
            // std::exchange empties items as the list takes them, so the guard then has nothing
            // left to delete.
            ListView1->addTopLevelItems(std::exchange(items, {}));
            // A sort chosen earlier by a header click is applied again to the new lines.
            if (m_ordenada)
                ListView1->sortItems(m_columnaOrden,
                                     bOrdenDescendente ? Qt::DescendingOrder : Qt::AscendingOrder);
            QTreeWidgetItem *actual = ListView1->topLevelItem(0);
            // Falls back to the first line when nothing was chosen or the chosen account has gone.
            for (int i = 0; elegida.isValid() && i < ListView1->topLevelItemCount(); ++i) {
                if (ListView1->topLevelItem(i)->data(0, kClave) == elegida) {
                    actual = ListView1->topLevelItem(i);
                    break;
                }
            }
            ListView1->setCurrentItem(actual);
        }
    } catch (const db::Error &e) {
        // Only a missing column makes the window unusable. In that case the record set is dropped,
        // a visible window closes and the invalid-database action runs. Other database errors
        // leave the list without the lines being built and still return true.
        if (e.kind() == db::ErrorKind::MissingField) {
            adoPrimaryRS = db::Recordset();
            if (isVisible()) {
                descargar();
                runtime::Forms::run(QStringLiteral("mdiMain.msBaseDatosNoValida"));
            }
            return false;
        }
    }
    return true;
}

void frmCanales::requery()
{
    try {
        // Errors are ignored, so a refresh never stops its caller.
        adoPrimaryRS.Requery();
    } catch (const db::Error &) {
    }
}

void frmCanales::msrefrescar()
{
    requery();
    msLlenarLista();
}

void frmCanales::recargarEnvio()
{
    // The send window reloads its accounts only when it is open, but listeners of accountsChanged
    // are told every time.
    if (runtime::Forms::IsFormLoaded(QStringLiteral("frmEnvio")))
        runtime::Forms::run(QStringLiteral("frmEnvio.msCargarCanales"));
    Q_EMIT AppEvents::instance().accountsChanged();
}

// On true, adoPrimaryRS is left on the chosen account's row, which every caller then reads. Number
// and name must both match. Example: if account 3 was listed as "Ventas" but is now named "Otras",
// the loop stops at 3, the user is told and the list is refilled.
bool frmCanales::buscarSeleccionada()
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return false;
    const qint64 canal = selected.first()->data(0, kClave).toLongLong();
    const QString nombre = selected.first()->text(0);
    // A batch's reply may have rewritten the row (balance, sender, mobile) since the list was
    // read: a delete matches the whole row, and would find none.
    requery();
    try {
        for (adoPrimaryRS.MoveFirst(); !adoPrimaryRS.Eof(); adoPrimaryRS.MoveNext()) {
            if (adoPrimaryRS.integer(QStringLiteral("Canal")) != canal)
                continue;
            if (adoPrimaryRS.text(QStringLiteral("Nombre")) == nombre)
                return true;
            break;
        }
    } catch (const db::Error &) {
    }
    // Deleted or renamed meanwhile (another program on the same database): it is not the
    // account the user chose, and no other line stands for it.
    runtime::MsgBox(kCuentaAusente, Icon::Exclamation, Buttons::OK, {}, 1, this);
    msLlenarLista();
    return false;
}

QString frmCanales::cuentaElegida() const
{
    // Reads the record set's current row, so it needs buscarSeleccionada first. Account 3 named
    // Ventas gives 'Ventas' (Codigo de Cuenta 3).
    return QStringLiteral("'") + adoPrimaryRS.text(QStringLiteral("Nombre")) +
           QStringLiteral("' (Codigo de Cuenta ") +
           QString::number(adoPrimaryRS.integer(QStringLiteral("Canal"))) + QStringLiteral(")");
}

void frmCanales::cmdAdd_Click()
{
    // The editor runs modally and this window may be destroyed meanwhile; the QPointer tells
    // whether it still exists.
    QPointer<frmCanales> self(this);
    // A new account starts from empty boxes, not from what the editor last held (the account
    // last edited, or the one the first-run check loaded it with).
    runtime::Forms::unload<frmNewCanal>();
    frmNewCanal *editor = runtime::Forms::get<frmNewCanal>();
    editor->bEditar = false;
    // This also moves adoPrimaryRS to its last row; the new number is the last listed plus one.
    editor->iCanalEditado = Canales::SiguienteNumero(adoPrimaryRS);
    editor->exec();
    if (!self)
        return;
    // A first account added becomes principal here.
    Canales::msComprobarPrincipal();
    msrefrescar();
    recargarEnvio();
}

void frmCanales::cmdEdit_Click()
{
    if (!buscarSeleccionada())
        return;
    QPointer<frmCanales> self(this);
    runtime::Forms::unload<frmNewCanal>();
    frmNewCanal *editor = runtime::Forms::get<frmNewCanal>();
    // The editor is filled from the row that buscarSeleccionada left current.
    editor->CargarCuenta(adoPrimaryRS);
    editor->exec();
    if (!self)
        return;
    msrefrescar();
    recargarEnvio();
}

void frmCanales::cmdDelete_Click()
{
    if (!buscarSeleccionada())
        return;
    // Read before any check, from the row that buscarSeleccionada positioned.
    const qint16 canal = qint16(adoPrimaryRS.field(QStringLiteral("Canal")).toInt());
    // The batch in flight holds the account only until its reply: that is the refusal to give.
    if (permisos::Rechazar(permisos::Accion::EliminarCuenta, this, canal))
        return;
    Canales::Retencion retenida;
    try {
        // Counted before the question, so the user is refused before being asked to confirm.
        retenida = Canales::QuienRetiene(canal);
    } catch (const db::Error &e) {
        // A guard that cannot count refuses.
        runtime::MsgBox(QStringLiteral("No se ha podido comprobar si la Cuenta está en uso; no "
                                       "se elimina: ") +
                            e.description(),
                        Icon::Critical, Buttons::OK, {}, 1, this);
        return;
    }
    if (rechazarRetenida(retenida))
        return;
    if (runtime::MsgBox(QStringLiteral("Esta a punto de eliminar la Cuenta ") + cuentaElegida() +
                            QStringLiteral(" de la aplicación, esta seguro ?"),
                        Icon::Exclamation, Buttons::YesNo, {}, 2, this) != Answer::Yes)
        return;
    // A cycle may have started while the question was open.
    if (permisos::Rechazar(permisos::Accion::EliminarCuenta, this, canal))
        return;
    try {
        // Rows may have been queued for it while the question was open.
        const Canales::Retencion borrada = Canales::EliminarCuenta(canal);
        if (rechazarRetenida(borrada))
            return;
        // The account had gone before the delete came. The user is told, and the list is refilled
        // below as after a delete.
        if (borrada.ausente)
            runtime::MsgBox(kCuentaAusente, Icon::Exclamation, Buttons::OK, {}, 1, this);
    } catch (const db::Error &e) {
        runtime::MsgBox(e.description(), Icon::None, Buttons::OK, {}, 1, this);
        // Re-reads the accounts after the failed delete; the list itself is not refilled.
        requery();
        return;
    }
    // If the principal account was deleted, the flag passes to the lowest-numbered remaining
    // account.
    Canales::msComprobarPrincipal();
    msrefrescar();
    recargarEnvio();
    msrefrescar();
}

bool frmCanales::rechazarRetenida(const Canales::Retencion &retenida)
{
    // A free account is not refused. Otherwise the user sees a single message, and true tells the
    // caller to stop.
    if (retenida.libre())
        return false;
    // One line for each thing that holds the account: the user learns at once all there is to
    // clear first.
    QString texto = QStringLiteral("Imposible eliminar esta Cuenta.");
    if (retenida.mensajes > 0)
        texto += QStringLiteral("\r\nPara eliminar una Cuenta, no deben de existir Dadovezo "
                                "pendientes de envío asociados a la Cuenta.");
    if (retenida.programados > 0)
        texto += QStringLiteral("\r\nPara eliminar una Cuenta, no deben de existir Dadovezo "
                                "Programados asociados a la Cuenta.");
    if (retenida.contactos > 0)
        texto += QStringLiteral("\r\nPara eliminar una Cuenta, no deben de existir Contactos "
                                "asociados a  la Cuenta .");
    runtime::MsgBox(texto, Icon::Critical, Buttons::OK, {}, 1, this);
    return true;
}

void frmCanales::cmdPrede_Click()
{
    if (!buscarSeleccionada())
        return;
    if (runtime::MsgBox(QStringLiteral("Quiere establecer la Cuenta ") + cuentaElegida() +
                            QStringLiteral(" como Cuenta Principal de Envío?"),
                        Icon::Question, Buttons::YesNo, {}, 2, this) != Answer::Yes)
        return;
    try {
        // False means no row had that number when the flag moved; HacerPrincipal returned without
        // committing.
        if (!Canales::HacerPrincipal(qint16(adoPrimaryRS.integer(QStringLiteral("Canal")))))
            runtime::MsgBox(kCuentaAusente, Icon::Exclamation, Buttons::OK, {}, 1, this);
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("Error estableciendo la Cuenta Principal: ") +
                            e.description(),
                        Icon::Critical, Buttons::OK, {}, 1, this);
    }
    // Refreshed even after an error, so the list and the send window show the flags as stored.
    recargarEnvio();
    msrefrescar();
}

void frmCanales::cmdGetSaldo_Click()
{
    // Refused first when another routine is running, before the selection is even checked.
    if (RechazarInicio(this))
        return;
    if (!buscarSeleccionada())
        return;
    // The answer comes once the query is over: its box holds nothing.
    if (ConsultaSaldo *consulta =
            SendAutCuenta(qint16(adoPrimaryRS.integer(QStringLiteral("Canal"))), this))
        connect(consulta, &ConsultaSaldo::finished, this, [this, consulta] {
            // Handled when the query finishes. The connection has this window as its context, so
            // it ends with the window.
            alConsultarSaldo(consulta->resultado(), consulta->claveIlegible());
        });
}

void frmCanales::alConsultarSaldo(const QString &resultado, const QString &sinClave)
{
    // A non-empty second text is shown as the whole answer instead of any balance result.
    if (!sinClave.isEmpty()) {
        runtime::MsgBox(sinClave, Icon::Exclamation, Buttons::OK, {}, 2, this);
        return;
    }
    bool numero = false;
    const double valor = resultado.trimmed().toDouble(&numero);
    const QString denegada = QStringLiteral(
        "Autentificación Denegada, Revise Usuario y Contraseña y que su Cuenta esté Activada.");
    // Text that is no number, or -1, means denied, and -2 means a failed connection. Any other
    // number is a balance and needs no message: "12.5" only refreshes the list.
    if (!numero || valor == -1) {
        runtime::MsgBox(denegada, Icon::Critical, Buttons::OK, {}, 2, this);
    } else if (valor == -2) {
        runtime::MsgBox(QStringLiteral("Error de conexión. Imposible conectar con Corvane "
                                       "Dadovezo, revise su conexión a Internet."),
                        Icon::Critical, Buttons::OK, {}, 2, this);
    }
    // Refilled in every case, so the list shows the row as it is now stored.
    msrefrescar();
    recargarEnvio();
}

void frmCanales::cmdRecarga_MouseDown()
{
    // The URL is built only when the record set is on a row after buscarSeleccionada succeeded.
    if (buscarSeleccionada() && !adoPrimaryRS.Bof() && !adoPrimaryRS.Eof())
        msAbrirURL(Canales::UrlRecarga(adoPrimaryRS.text(QStringLiteral("Usuario"))));
}

void frmCanales::cmdRegistro_Click()
{
    QPointer<frmCanales> self(this);
    // Runs the modal sign-up window; the list is refilled only if this window survived it.
    runtime::Forms::get<frmWregistro>()->exec();
    if (self)
        msrefrescar();
}

void frmCanales::ListView1_ColumnClick(int column)
{
    // The order flips on every header click, whatever the column, and the flag is shared by every
    // showing. The first click after start sorts descending and the next ascending.
    bOrdenDescendente = !bOrdenDescendente;
    // Remembered so that msLlenarLista sorts refilled lines the same way.
    m_ordenada = true;
    m_columnaOrden = column;
    const Qt::SortOrder orden = bOrdenDescendente ? Qt::DescendingOrder : Qt::AscendingOrder;
    ListView1->sortItems(column, orden);
    mostrarOrden(ListView1->model(), column, orden);
}

void frmCanales::colocar()
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame)
        return;
    const QWidget *main = frame->window();
    if (!main || main == frame)
        return;
    // Centred across the main window and a quarter of the way down. Example: a 1000x800 main
    // window and a 780x400 frame give position (110, 100).
    frame->move((main->frameGeometry().width() - frame->frameGeometry().width()) / 2,
                (main->frameGeometry().height() - frame->frameGeometry().height()) / 4);
}

void frmCanales::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window is placed again on each show and each resize of this widget.
    colocar();
}

void frmCanales::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    colocar();
}

void frmCanales::descargar()
{
    // Inside the MDI area the frame is closed, so the subwindow goes with the form.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

void frmCanales::closeEvent(QCloseEvent *event)
{
    // Undoes one override cursor level that an action may have left, when the window closes.
    QApplication::restoreOverrideCursor();
    // The record set is released, so a closed window holds no rows.
    adoPrimaryRS = db::Recordset();
    QWidget::closeEvent(event);
}
