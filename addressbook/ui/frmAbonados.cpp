/*
 * Shows every contact in a sortable four-column list with a count, and adds, edits and deletes
 * them through the agenda functions. The list is refilled after each change, after an import and
 * after the database is reopened. All filling goes through msCargarLista: a book below
 * kContactosAparte contacts is read here into the shown model, while a larger one is read by
 * leerAparte into a fresh model on m_lector's worker. leido then moves the fresh rows in, or reads
 * again when another fill was asked for or the sort changed meanwhile. Deleting all contacts is a
 * BorradoContactos job whose finished signal re-enables its button and reports the outcome.
 */
#include "addressbook/ui/frmAbonados.h"

#include "addressbook/Agenda.h"
#include "addressbook/BorradoContactos.h"
#include "addressbook/ui/frmNewUser.h"
#include "controls/ListaModel.h"
#include "controls/ListaVista.h"
#include "controls/MarcoHijo.h"
#include "controls/ShowHeaderIcon.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "shell/AppEvents.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using runtime::Answer;
using runtime::Buttons;
using runtime::Icon;

namespace {

// The sort direction lives for the program's run: 0 unset, 1 on (descending), 2 off.
int s_orden = 0;

// Makes a button with an object name and autoDefault off, so giving it the focus does not make it
// the default button.
QPushButton *boton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

frmAbonados::frmAbonados(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAbonados"));
    setWindowTitle(QStringLiteral("Contactos"));
    setWindowIcon(ImageLists::imageList4(15));

    // Four headers and four cells per row: each contact read in msCargarLista appends exactly four
    // cells.
    modelo = new ListaModel({QStringLiteral("Nombre"), QStringLiteral("Número"),
                             QStringLiteral("Comentario"), QStringLiteral("Cuenta")},
                            4, this);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(modelo);
    prepararLista(ListView1);
    // Extended selection lets cmdDelete act on several rows at once.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setColumnWidth(0, 200);
    ListView1->setColumnWidth(1, 130);
    ListView1->setColumnWidth(2, 200);
    lblcont = new QLabel(this);
    lblcont->setObjectName(QStringLiteral("lblcont"));

    cmdAdd = boton(this, "cmdAdd", QStringLiteral("Ag&regar"));
    cmdEdit = boton(this, "cmdEdit", QStringLiteral("&Editar"));
    cmdDelete = boton(this, "cmdDelete", QStringLiteral("E&liminar"));
    cmdDeletetodos = boton(this, "cmdDeletetodos", QStringLiteral("Eliminar &Todos"));
    cmdClose = boton(this, "cmdClose", QStringLiteral("&Cerrar"));

    auto *botones = new QHBoxLayout;
    for (QPushButton *b : {cmdAdd, cmdEdit, cmdDelete, cmdDeletetodos})
        botones->addWidget(b);
    botones->addStretch();
    botones->addWidget(lblcont);
    botones->addSpacing(12);
    botones->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(botones);
    resize(sizeHint());

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    // A double click on a row edits it, the same as the Editar button.
    connect(ListView1, &QTreeView::doubleClicked, this, [this] { cmdEdit_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdDeletetodos, &QPushButton::clicked, this, [this] { cmdDeletetodos_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cerrar(); });
    // A header click sorts by that column and moves the arrow to it.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1_ColumnClick(column); });
    // Escape closes the window whichever of its controls has the focus.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { cerrar(); });
    // An import or a reopened database changes the contacts underneath the list, so the list is
    // filled again.
    connect(&AppEvents::instance(), &AppEvents::importStored, this, [this] { msCargarLista(); });
    connect(&AppEvents::instance(), &AppEvents::databaseReopened, this,
            [this] { msCargarLista(); });

    // Rows are shown in Spanish name order, as the arrow says, from the first fill on: the
    // database's own name order puts accented initials last.
    modelo->setSortState(0, Qt::AscendingOrder);
    modelo->setSortingOn(true);
    msCargarLista();
    ShowHeaderIcon(modelo, 0, 0, true);
}

void frmAbonados::msCargarLista()
{
    // A large book takes longer to read and sort than the windows may wait: it is read on a
    // worker, through a connection of its own, and handed to the list in one step.
    if (m_lector.ocupado()) {
        // A read already runs, and its rows would be out of date: leido sees this flag and reads
        // again instead of showing them.
        m_otraLectura = true;
        return;
    }
    int cuantos = 0;
    try {
        // If the count fails, cuantos stays 0 and the contacts are read here, where read errors
        // are caught as well.
        cuantos = cnBaseDatos().scalar(QStringLiteral("select count(*) from Abonados")).toInt();
    } catch (const db::Error &) {
    }
    // For example, 20000 contacts or more go to the worker, while 19999 are read on this thread.
    if (cuantos >= kContactosAparte)
        return leerAparte();
    modelo->clear();
    int filas = 0;
    try {
        // Each call gives one contact's four cells in column order, so every four appendCell calls
        // make one row.
        agenda::RecorrerContactos(cnBaseDatos(), [&](const std::array<QByteArrayView, 4> &celdas) {
            for (const QByteArrayView v : celdas)
                modelo->appendCell(v.data(), int(v.size()));
            ++filas;
        });
    } catch (const db::Error &) {
        // What was read stays listed.
    }
    // endFill also runs after a read that stopped partway, so the rows read so far are shown.
    modelo->endFill();
    // The count is the number of contacts the callback saw, not the model's rowCount.
    lblcont->setText(QString::number(filas) + QStringLiteral(" Contactos"));
}

void frmAbonados::leerAparte()
{
    // This read answers any earlier request for another one, so the flag is cleared before it
    // starts.
    m_otraLectura = false;
    // A separate model, shared with the worker lambda, so the shown list stays usable while this
    // one fills.
    auto nuevo = std::make_shared<ListaModel>(QStringList(4, QString()), 4);
    // Sorted on the worker the way the list shows now.
    nuevo->setSortingOn(modelo->sortingOn());
    nuevo->setSortState(modelo->sortColumn(), modelo->sortOrder());
    // Kept so that leido can find the model this read fills.
    m_nuevo = nuevo;
    // The worker opens its own connection on the database file's path; when it is done, leido runs
    // on this window.
    m_lector.empezar(
        cnBaseDatos().path(), this,
        [nuevo](db::Connection &c) {
            nuevo->clear();
            try {
                agenda::RecorrerContactos(c, [&](const std::array<QByteArrayView, 4> &celdas) {
                    for (const QByteArrayView v : celdas)
                        nuevo->appendCell(v.data(), int(v.size()));
                });
            } catch (const db::Error &) {
                // What was read is listed.
            }
            nuevo->endFill();
        },
        &frmAbonados::leido);
}

void frmAbonados::leido()
{
    // Taken and cleared in one step, so a leerAparte started from here sets its own model.
    const std::shared_ptr<ListaModel> nuevo = std::exchange(m_nuevo, nullptr);
    bool leida = true;
    try {
        // Anything recoger throws marks the read as unusable; the kind of error does not matter.
        m_lector.recoger();
    } catch (...) {
        leida = false;
    }
    // A column click during the read changes modelo's sort, and rows sorted the old way would sit
    // under the wrong arrow.
    const bool otroOrden = nuevo->sortingOn() != modelo->sortingOn() ||
                           nuevo->sortColumn() != modelo->sortColumn() ||
                           nuevo->sortOrder() != modelo->sortOrder();
    // Out of date before it came: read again.
    if (m_otraLectura || (leida && otroOrden))
        return msCargarLista();
    // A failed read with no newer request leaves the old rows and count in place.
    if (!leida)
        return;
    modelo->tomarFilas(*nuevo);
    lblcont->setText(QString::number(modelo->rowCount()) + QStringLiteral(" Contactos"));
}

void frmAbonados::cmdAdd_Click()
{
    // The modal editor spins an event loop in which this window may be closed and deleted; self
    // tells whether it still exists afterwards.
    QPointer<frmAbonados> self(this);
    frmNewUser *editor = runtime::Forms::get<frmNewUser>();
    // When msLoad returns false, no editor is shown and the user is told to create an account
    // first.
    if (editor->msLoad())
        editor->exec();
    else
        runtime::MsgBox(QStringLiteral("Atención, primero debe crear una Cuenta, desea hacerlo en "
                                       "este momento ?"),
                        Icon::Critical, Buttons::OK, {}, 1, this);
    // A prepared editor is not kept: the next use starts from empty boxes.
    runtime::Forms::unload<frmNewUser>();
    if (self)
        msCargarLista();
}

void frmAbonados::cmdEdit_Click()
{
    // The focused row is used when it is selected; otherwise the first selected row is used, and
    // with no selection nothing happens.
    QModelIndex actual = ListView1->currentIndex();
    if (!actual.isValid() || !ListView1->selectionModel()->isRowSelected(actual.row(), {})) {
        const QModelIndexList filas = ListView1->selectionModel()->selectedRows();
        if (filas.isEmpty())
            return;
        actual = filas.first();
    }
    // Names need not be unique: the line's number is the contact's key.
    const QString nombre = modelo->text(actual.row(), 0);
    std::optional<agenda::Contacto> contacto;
    try {
        // kColumnaNumero is the number column. A database error leaves contacto empty, which is
        // then handled as a contact that no longer exists.
        contacto =
            agenda::ContactoPorCodigo(cnBaseDatos(), modelo->text(actual.row(), kColumnaNumero));
    } catch (const db::Error &) {
    }
    // Deleted or renamed by another program since it was listed: not the contact the user chose.
    if (!contacto || contacto->alias != nombre) {
        runtime::MsgBox(QStringLiteral("El Contacto elegido ya no existe o ha cambiado; no se hace "
                                       "nada con él."),
                        Icon::Exclamation, Buttons::OK, {}, 1, this);
        // The list is refilled so that it shows the database as it is now.
        msCargarLista();
        return;
    }
    QPointer<frmAbonados> self(this);
    frmNewUser *editor = runtime::Forms::get<frmNewUser>();
    // The channel is narrowed to qint16 to suit EditarContacto.
    editor->EditarContacto(contacto->codigo, qint16(contacto->canal), contacto->alias,
                           contacto->comentario);
    editor->msLoad();
    editor->exec();
    runtime::Forms::unload<frmNewUser>();
    if (self)
        msCargarLista();
}

bool frmAbonados::msEliminarContacto(const QString &numero)
{
    try {
        agenda::EliminarContacto(cnBaseDatos(), numero);
        return true;
    } catch (const db::Error &e) {
        // The engine's description is shown as it is, and the caller counts this number as failed.
        runtime::MsgBox(e.description(), Icon::None, Buttons::OK, {}, 1, this);
        return false;
    }
}

void frmAbonados::cmdDelete_Click()
{
    const QString pregunta =
        QStringLiteral("Esta a punto de eliminar los Contactos Seleccionados, ¿esta seguro?");
    // Any answer other than Yes cancels the deletion.
    if (runtime::MsgBox(pregunta, Icon::Exclamation, Buttons::YesNo, {}, 2, this) != Answer::Yes)
        return;
    QStringList numeros;
    const QItemSelectionModel *seleccion = ListView1->selectionModel();
    // The numbers are collected before any deletion, and deleting then goes by number rather than
    // by row.
    for (int fila = modelo->rowCount() - 1; fila >= 0; --fila) {
        if (seleccion->isRowSelected(fila, {}))
            numeros << modelo->text(fila, kColumnaNumero);
    }
    QPointer<frmAbonados> self(this);
    int borrados = 0;
    int fallidos = 0;
    for (const QString &numero : std::as_const(numeros))
        (msEliminarContacto(numero) ? borrados : fallidos) += 1;
    // Their programmed messages went with them.
    if (borrados > 0)
        Q_EMIT AppEvents::instance().programadosChanged();
    QString resultado = QStringLiteral("Se han borrado ") + QString::number(borrados) +
                        QStringLiteral(" Contactos con éxito.") + QStringLiteral("\r\n");
    if (fallidos > 0)
        resultado +=
            QString::number(fallidos) + QStringLiteral(" Contactos no se han podido borrar.");
    // The owner is self, which is null if the window was closed during the deletions.
    runtime::MsgBox(resultado, Icon::Information, Buttons::OK, {}, 1, self);
    if (self)
        msCargarLista();
}

void frmAbonados::cmdDeletetodos_Click()
{
    // Every contact is many rows: the deletion is a routine of its own, which starts only when
    // none runs, and is asked for once.
    if (m_borrando || RechazarInicio(this))
        return;
    QString pregunta = QStringLiteral("¿Quiere eliminar TODOS sus Contactos?");
    try {
        // If the check fails, only the extra warning line is left out of the question.
        if (borrado::HayDestinatariosProgramados(cnBaseDatos()))
            pregunta += QStringLiteral("\r\n\r\nTambién se quitarán de los Envíos Múltiples "
                                       "que los tienen como destinatarios.");
    } catch (const db::Error &) {
    }
    // RechazarInicio is asked again because a routine may have started while the question was
    // open.
    if (runtime::MsgBox(pregunta, Icon::Exclamation, Buttons::YesNo, {}, 2, this) != Answer::Yes ||
        RechazarInicio(this))
        return;
    // The rows listed now stand in for the total when reporting what was left. For example, 120
    // listed and 100 deleted reports 20 not deleted; max keeps the figure at 0 when more were
    // deleted than listed.
    const int listados = modelo->rowCount();
    m_borrando = true;
    cmdDeletetodos->setEnabled(false);
    // The job is parented to this window, and its finished handler reads the deleted count and any
    // failure text from it.
    auto *job = new BorradoContactos(cnBaseDatos(), this);
    connect(job, &BorradoContactos::finished, this, [this, job, listados] {
        m_borrando = false;
        cmdDeletetodos->setEnabled(true);
        QString resultado = QStringLiteral("Se han borrado ") + QString::number(job->borrados()) +
                            QStringLiteral(" Contactos con éxito.") + QStringLiteral("\r\n");
        // A failure text means the deletion stopped partway: it is shown first, then the summary
        // gains a line for the contacts left.
        if (!job->fallo().isEmpty()) {
            runtime::MsgBox(job->fallo(), Icon::None, Buttons::OK, {}, 1, this);
            resultado += QString::number(std::max(listados - job->borrados(), 0)) +
                         QStringLiteral(" Contactos no se han podido borrar.");
        }
        // The summary message spins an event loop, so the window is checked again before the list
        // is refilled.
        QPointer<frmAbonados> self(this);
        runtime::MsgBox(resultado, Icon::Information, Buttons::OK, {}, 1, this);
        if (self)
            msCargarLista();
    });
    job->start();
}

void frmAbonados::ListView1_ColumnClick(int column)
{
    // alternarOrden derives the direction from s_orden, which every column shares, and
    // mostrarOrden puts the arrow on the clicked column.
    const Qt::SortOrder orden = alternarOrden(s_orden);
    modelo->sort(column, orden);
    mostrarOrden(modelo, column, orden);
}

void frmAbonados::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    seguirMarco(this, [this] { centrarMarco(this); });
}

void frmAbonados::closeEvent(QCloseEvent *event)
{
    QApplication::restoreOverrideCursor();
    QWidget::closeEvent(event);
}

void frmAbonados::cerrar()
{
    // Inside an MDI frame the frame itself is closed; otherwise only the widget is closed.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

QSize frmAbonados::sizeHint() const
{
    // The window's size is 11000 by 6600 twips, converted to pixels.
    return runtime::Twips::toPixels(QSize(11000, 6600));
}

namespace {
// Registered when the program starts: the frmAbonados.Show action shows the form that Forms::get
// returns as a child window.
const bool registrado =
    runtime::Forms::registerAction(QStringLiteral("frmAbonados.Show"), [](const QVariantList &) {
        runtime::Forms::showChild(runtime::Forms::get<frmAbonados>());
        return QVariant();
    });
} // namespace
