/*
 * Lists the local lists with their code, name and member count, and creates, renames and deletes
 * them, edits their members and publishes them. adoPrimaryRS holds the lists as msAbrirListas read
 * them, and msCargarLista builds the tree from it. Each action on the chosen line first calls
 * buscarSeleccionada, which requeries the recordset and leaves its cursor on that list's row; the
 * action then reads Grupo and Nombre from that row. Member editing goes through the modal
 * frmUserGroup and publishing through frmSubirListaWeb, each unloaded after use, and the lists are
 * reread after each change, import or reopened database.
 */
#include "addressbook/ui/frmGrupos.h"

#include "addressbook/Agenda.h"
#include "addressbook/ui/frmSubirListaWeb.h"
#include "addressbook/ui/frmUserGroup.h"
#include "controls/ListaItem.h"
#include "controls/ListaVista.h"
#include "controls/MarcoHijo.h"
#include "controls/ShowHeaderIcon.h"
#include "controls/XPButton.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <sqlite3.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using runtime::Answer;
using runtime::Buttons;
using runtime::Icon;

namespace {

// The sort direction lives for the program's run: 0 unset, 1 on (descending), 2 off.
int s_orden = 0;
// The longest accepted list name, counted in QString characters: a name of 51 is refused with a
// message.
constexpr int kMaxNombre = 50;
constexpr int kColumnaNombre = 1;
// Where a line keeps its list's number.
constexpr int kClave = Qt::UserRole;

// Makes a button with an object name and autoDefault off, so giving it the focus does not make it
// the default button.
QPushButton *boton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setAutoDefault(false);
    return b;
}

// Shows a critical message with only an OK button, owned by owner.
void critico(const QString &texto, QWidget *owner)
{
    runtime::MsgBox(texto, Icon::Critical, Buttons::OK, {}, 1, owner);
}

} // namespace

frmGrupos::frmGrupos(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmGrupos"));
    setWindowTitle(QStringLiteral("Listas Locales"));
    setWindowIcon(ImageLists::imageList4(14));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nombre de Lista"),
                                QStringLiteral("Nº Contactos")});
    prepararLista(ListView1);
    ListView1->setColumnWidth(0, 70);
    ListView1->setColumnWidth(1, 220);
    // Mouse moves and releases over the rows reach eventFilter, which sets the tooltip.
    ListView1->viewport()->setMouseTracking(true);
    ListView1->viewport()->installEventFilter(this);

    cmdAdd = boton(this, "cmdAdd", QStringLiteral("&Nueva Lista"));
    cmdEdit = boton(this, "cmdEdit", QStringLiteral("&Editar Nombre"));
    cmdDelete = boton(this, "cmdDelete", QStringLiteral("E&liminar"));
    cmdUsuarios = boton(this, "cmdUsuarios", QStringLiteral("C&ontactos de la Lista"));
    cmdClose = boton(this, "cmdClose", QStringLiteral("&Cerrar"));
    cmdPublicar = nuevoXPButton(this, "cmdPublicar", QStringLiteral("Publicar Lista Web"),
                                QStringLiteral("web"), 0x0080C0FF, 0x0080C0FF);
    // The publish button's fixed size grows to at least cmdUsuarios's preferred size, so the
    // buttons in the column line up.
    cmdPublicar->setFixedSize(qMax(cmdPublicar->width(), cmdUsuarios->sizeHint().width()),
                              qMax(cmdPublicar->height(), cmdUsuarios->sizeHint().height()));

    auto *derecha = new QVBoxLayout;
    for (QPushButton *b : {cmdAdd, cmdEdit, cmdDelete, cmdUsuarios})
        derecha->addWidget(b);
    derecha->addSpacing(12);
    derecha->addWidget(cmdPublicar);
    derecha->addStretch();
    derecha->addWidget(cmdClose);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(derecha);
    resize(sizeHint());

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdUsuarios, &QPushButton::clicked, this, [this] { cmdUsuarios_Click(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { cmdUsuarios_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cerrar(); });
    // Publishing starts when the mouse button goes down on the button, and the event's arguments
    // are ignored.
    connect(cmdPublicar, &XPButton::MouseDown, this,
            [this](short &, short &, float &, float &) { cmdPublicar_MouseDown(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1_ColumnClick(column); });
    // An import may have made lists or filled them.
    connect(&AppEvents::instance(), &AppEvents::importStored, this, [this] { msAbrirListas(); });
    connect(&AppEvents::instance(), &AppEvents::databaseReopened, this,
            [this] { msAbrirListas(); });

    ordenInicial(ListView1, kColumnaNombre);
    msAbrirListas();
    ShowHeaderIcon(ListView1->model(), 0, 0, true);
}

void frmGrupos::msAbrirListas()
{
    try {
        // Reading the lists again also makes the tree match the database.
        adoPrimaryRS = agenda::Listas(cnBaseDatos());
    } catch (const db::Error &) {
        // After a failed read the recordset is empty, so the tree shows no lines rather than stale
        // ones.
        adoPrimaryRS = db::Recordset();
    }
    msCargarLista();
}

void frmGrupos::msCargarLista()
{
    ListView1->clear();
    QList<QTreeWidgetItem *> items;
    for (const QVariantList &fila : adoPrimaryRS.rows()) {
        // The code is shown zero-padded to three digits: list 7 shows as 007.
        auto *item = new ListaItem(QStringList{
            QStringLiteral("%1").arg(fila.value(0).toLongLong(), 3, 10, QLatin1Char('0')),
            fila.value(1).toString(), fila.value(2).toString()});
        // Names need not be unique: the line keeps its own list's number.
        item->setData(0, kClave, fila.value(0).toLongLong());
        // The code and count columns also carry their numbers under kRolOrden for ordering.
        item->setData(0, kRolOrden, fila.value(0).toLongLong());
        item->setData(2, kRolOrden, fila.value(2).toLongLong());
        items << item;
    }
    // All lines are added in one call, then put back into the current sort.
    ListView1->addTopLevelItems(items);
    reordenar(ListView1);
}

bool frmGrupos::buscarSeleccionada()
{
    const QList<QTreeWidgetItem *> seleccion = ListView1->selectedItems();
    if (seleccion.isEmpty())
        return false;
    // The number and shown name are taken before the requery, which may change the rows.
    const qint64 grupo = seleccion.first()->data(0, kClave).toLongLong();
    const QString nombre = seleccion.first()->text(kColumnaNombre);
    // Another program may have deleted or renamed the list since it was listed.
    try {
        // If the requery fails, the rows already held are checked as they are.
        adoPrimaryRS.Requery();
    } catch (const db::Error &) {
    }
    // A list is found only when its number exists and still has the shown name. A matching number
    // with another name stops the search, because the list was renamed.
    for (adoPrimaryRS.MoveFirst(); !adoPrimaryRS.Eof(); adoPrimaryRS.MoveNext()) {
        if (adoPrimaryRS.integer(QStringLiteral("Grupo")) != grupo)
            continue;
        if (adoPrimaryRS.text(QStringLiteral("Nombre")) == nombre)
            return true;
        break;
    }
    // The list is gone or renamed: the user is told and the lists are reread.
    listaAusente();
    return false;
}

void frmGrupos::listaAusente()
{
    runtime::MsgBox(QStringLiteral("La Lista elegida ya no existe o ha cambiado; no se hace nada "
                                   "con ella."),
                    Icon::Exclamation, Buttons::OK, {}, 1, this);
    msAbrirListas();
}

QString frmGrupos::listaElegida() const
{
    // Reads the recordset's current row, so it is only meaningful after buscarSeleccionada has
    // left the cursor on the chosen list, for example 'Clientes' (Código 007).
    return QStringLiteral("'") + adoPrimaryRS.text(QStringLiteral("Nombre")) +
           QStringLiteral("' (Código ") +
           QStringLiteral("%1").arg(adoPrimaryRS.integer(QStringLiteral("Grupo")), 3, 10,
                                    QLatin1Char('0')) +
           QStringLiteral(")");
}

void frmGrupos::abrirMiembros(const QString &nombre, qint64 grupo)
{
    // self lets errors be shown only while this window still exists after the modal editor.
    QPointer<frmGrupos> self(this);
    frmUserGroup *editor = runtime::Forms::get<frmUserGroup>();
    editor->NombreLista = nombre;
    // The list number is narrowed to qint16 to suit frmUserGroup.
    editor->NumeroLista = qint16(grupo);
    try {
        editor->msCargarUsuariosParaGrupo();
        editor->exec();
    } catch (const db::Error &e) {
        critico(e.description(), self);
    }
    // The editor is unloaded even after an error, so the next use starts afresh.
    runtime::Forms::unload<frmUserGroup>();
}

void frmGrupos::cmdAdd_Click()
{
    const std::optional<QString> respuesta = runtime::Dialogs::instance().inputBox(
        {QStringLiteral("Inserte un nombre para la nueva Lista"), QStringLiteral("Alta de Listas"),
         QString()},
        this);
    // Cancel and an empty answer both end here without a change.
    const QString nombre = respuesta.value_or(QString());
    if (nombre.isEmpty())
        return;
    if (nombre.size() > kMaxNombre) {
        critico(QStringLiteral("El nombre introducido es demasiado grande"), this);
        return;
    }
    QPointer<frmGrupos> self(this);
    agenda::NuevaLista nueva;
    try {
        // SiguienteLista gives the number for the new list, or a refusal text in rechazo.
        nueva = agenda::SiguienteLista(cnBaseDatos());
    } catch (const db::Error &e) {
        critico(e.description(), this);
        return;
    }
    // A refusal is shown and the lists are reread.
    if (!nueva.rechazo.isEmpty()) {
        critico(nueva.rechazo, this);
        msAbrirListas();
        return;
    }
    try {
        agenda::CrearLista(cnBaseDatos(), nueva.numero, nombre);
        // The new list opens straight into its member editor, which catches its own database
        // errors, so any error reaching here comes from CrearLista.
        abrirMiembros(nombre, nueva.numero);
    } catch (const db::Error &e) {
        // A primary-key or unique constraint error means that list number already exists.
        const bool duplicada = e.engineCode() == SQLITE_CONSTRAINT_PRIMARYKEY ||
                               e.engineCode() == SQLITE_CONSTRAINT_UNIQUE;
        critico(duplicada ? QStringLiteral("El numero de Lista ya existe")
                          : QStringLiteral("Error creando la Lista: ") + e.description(),
                self);
    }
    // The lists are reread only if the window survived the dialogs.
    if (self)
        msAbrirListas();
}

void frmGrupos::cmdEdit_Click()
{
    if (!buscarSeleccionada())
        return;
    // Read while the cursor still sits on the chosen row, before the dialog, whose event loop
    // could let the recordset change.
    const qint64 grupo = adoPrimaryRS.integer(QStringLiteral("Grupo"));
    const std::optional<QString> respuesta = runtime::Dialogs::instance().inputBox(
        {QStringLiteral("Inserte el nuevo nombre para la Lista"),
         QStringLiteral("Edicion de Lista"), adoPrimaryRS.text(QStringLiteral("Nombre"))},
        this);
    const QString nombre = respuesta.value_or(QString());
    // Cancel and an empty answer leave the name as it was.
    if (nombre.isEmpty())
        return;
    if (nombre.size() > kMaxNombre) {
        critico(QStringLiteral("El nombre introducido es demasiado grande"), this);
        msAbrirListas();
        return;
    }
    try {
        // A false result means no list had that number any more.
        if (!agenda::RenombrarLista(cnBaseDatos(), grupo, nombre)) {
            listaAusente();
            return;
        }
    } catch (const db::Error &) {
        // The list shows the name it kept.
    }
    msAbrirListas();
}

void frmGrupos::cmdDelete_Click()
{
    if (!buscarSeleccionada())
        return;
    const qint64 grupo = adoPrimaryRS.integer(QStringLiteral("Grupo"));
    // The description is built before the count query, while the cursor is on the chosen row.
    const QString nombre = listaElegida();
    qint64 miembros = 0;
    try {
        // If the count fails, it is taken as 0 and the plainer question is asked.
        miembros = agenda::MiembrosDeLista(cnBaseDatos(), grupo);
    } catch (const db::Error &) {
    }
    const QString pregunta =
        miembros > 0 ? QStringLiteral("La Lista   ") + nombre +
                           QStringLiteral("   tiene Contactos asignados. ¿Quiere eliminar la "
                                          "Lista ?")
                     : QStringLiteral("Esta a punto de eliminar la Lista   ") + nombre +
                           QStringLiteral("   , ¿esta seguro ?");
    if (runtime::MsgBox(pregunta, Icon::Exclamation, Buttons::YesNo, {}, 2, this) != Answer::Yes)
        return;
    try {
        // A false result means no list had that number any more.
        if (!agenda::EliminarLista(cnBaseDatos(), grupo)) {
            listaAusente();
            return;
        }
    } catch (const db::Error &e) {
        // A constraint error means the list still has members.
        if (e.number() == db::kConstraintNumber)
            critico(QStringLiteral("Esta Lista no puede ser eliminada por tener Contactos "
                                   "asignados") +
                        QStringLiteral("\r\n") +
                        QStringLiteral("Elimine primero los contactos de la Lista"),
                    this);
        else
            critico(e.description(), this);
    }
    msAbrirListas();
}

void frmGrupos::cmdUsuarios_Click()
{
    if (!buscarSeleccionada())
        return;
    QPointer<frmGrupos> self(this);
    abrirMiembros(adoPrimaryRS.text(QStringLiteral("Nombre")),
                  adoPrimaryRS.integer(QStringLiteral("Grupo")));
    if (self)
        msAbrirListas();
}

void frmGrupos::cmdPublicar_MouseDown()
{
    if (!buscarSeleccionada())
        return;
    QPointer<frmGrupos> self(this);
    frmSubirListaWeb *ventana = runtime::Forms::get<frmSubirListaWeb>();
    // The list number is narrowed to qint16 to suit the publishing window.
    ventana->iGrupo = qint16(adoPrimaryRS.integer(QStringLiteral("Grupo")));
    ventana->msCargarDatos();
    // When the publishing window finds the database unusable, it is not shown; the main window's
    // msBaseDatosNoValida action runs instead.
    if (ventana->baseDatosNoValida()) {
        runtime::Forms::unload<frmSubirListaWeb>();
        runtime::Forms::run(QStringLiteral("mdiMain.msBaseDatosNoValida"));
    } else {
        ventana->exec();
        runtime::Forms::unload<frmSubirListaWeb>();
    }
    if (self)
        msAbrirListas();
}

void frmGrupos::ListView1_ColumnClick(int column)
{
    // Sorting uses the run-wide s_orden, which every column shares.
    ordenarPorColumna(ListView1, column, s_orden);
}

bool frmGrupos::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1->viewport() &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
        const QList<QTreeWidgetItem *> seleccion = ListView1->selectedItems();
        // The tooltip is set once a selected line with a code exists; nothing here clears it
        // afterwards.
        if (!seleccion.isEmpty() && !seleccion.first()->text(0).isEmpty())
            ListView1->setToolTip(QStringLiteral("Doble Clic para editar usuarios de la Lista"));
    }
    // The event still goes on to its normal handling.
    return QWidget::eventFilter(watched, event);
}

void frmGrupos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    seguirMarco(this, [this] { centrarMarco(this); });
}

void frmGrupos::closeEvent(QCloseEvent *event)
{
    QApplication::restoreOverrideCursor();
    // The recordset is released, so a closed window holds no rows.
    adoPrimaryRS = db::Recordset();
    QWidget::closeEvent(event);
}

void frmGrupos::cerrar()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

QSize frmGrupos::sizeHint() const
{
    // The window's size is 9000 by 5400 twips, converted to pixels.
    return runtime::Twips::toPixels(QSize(9000, 5400));
}

namespace {
// Registered when the program starts: the frmGrupos.Show action shows the form that Forms::get
// returns as a child window.
const bool registrado =
    runtime::Forms::registerAction(QStringLiteral("frmGrupos.Show"), [](const QVariantList &) {
        runtime::Forms::showChild(runtime::Forms::get<frmGrupos>());
        return QVariant();
    });
} // namespace
