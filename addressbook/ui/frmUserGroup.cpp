/*
 * Edits which contacts belong to one list. The left side holds contacts outside list NumeroLista
 * and the right side its members, both loaded by msCargarUsuariosParaGrupo. The arrow buttons and
 * double-clicks move rows between the sides without touching the database. cmdAdd_Click sends the
 * right side's codes to agenda::GuardarMiembros and accepts only if that succeeds. Saving and
 * cancelling both reset NombreLista and NumeroLista; each side keeps its own sort state for header
 * clicks.
 */
#include "addressbook/ui/frmUserGroup.h"

#include "addressbook/Agenda.h"
#include "controls/ListaItem.h"
#include "controls/ListaVista.h"
#include "controls/ShowHeaderIcon.h"
#include "runtime/Dialogs.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 0 holds the name and column 1 the code that cmdAdd_Click saves; extended selection lets
// the arrow buttons move many rows at once.
QTreeWidget *nuevaLista(QWidget *parent, const QString &name)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("Número")});
    prepararLista(list);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setColumnWidth(0, 180);
    ordenInicial(list);
    return list;
}

QPushButton *boton(QWidget *parent, const char *name, const QString &caption,
                   const QString &tooltip = {})
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setToolTip(tooltip);
    b->setAutoDefault(false);
    return b;
}

// Fills one side for the list; the row count.
int llenar(QTreeWidget *list, agenda::Lado lado, qint64 grupo)
{
    // The side is cleared first, so loading again replaces its rows instead of adding to them; the
    // items are built into one batch and added in one call.
    list->clear();
    QList<QTreeWidgetItem *> items;
    for (const agenda::Entrada &e : agenda::ContactosDeLista(cnBaseDatos(), grupo, lado))
        items << new ListaItem(QStringList{e.nombre, e.codigo});
    list->addTopLevelItems(items);
    reordenar(list);
    return int(items.size());
}

} // namespace

frmUserGroup::frmUserGroup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUserGroup"));
    setWindowTitle(QStringLiteral("Contactos de la Lista"));
    setWindowIcon(ImageLists::imageList4(15));

    lstcontactos = nuevaLista(this, QStringLiteral("lstcontactos"));
    lstLista = nuevaLista(this, QStringLiteral("lstLista"));
    Command1 = boton(this, "Command1", QStringLiteral("Añadir >"),
                     QStringLiteral("Añadir Contacto Seleccionados a Lista"));
    cmdQuitar = boton(this, "cmdQuitar", QStringLiteral("< Eliminar"),
                      QStringLiteral("Quitar Contacto Seleccionado de la Lista"));
    cmdTodos = boton(this, "cmdTodos", QStringLiteral("Todos >>>"),
                     QStringLiteral("Añadir Contacto Seleccionados a Lista"));
    cmdquitarTodos = boton(this, "cmdquitarTodos", QStringLiteral("<<< Todos"),
                           QStringLiteral("Quitar Todos los Contactos de la Lista"));
    cmdAdd = boton(this, "cmdAdd", QStringLiteral("&Guardar"));
    cmdClose = boton(this, "cmdClose", QStringLiteral("&Cancelar"));
    lblcont = new QLabel(this);
    lblcont->setObjectName(QStringLiteral("lblcont"));

    auto *flechas = new QVBoxLayout;
    flechas->addStretch();
    for (QPushButton *b : {Command1, cmdQuitar, cmdTodos, cmdquitarTodos})
        flechas->addWidget(b);
    flechas->addStretch();
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Contactos disponibles"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Contactos en la Lista"), this), 0, 2);
    grid->addWidget(lstcontactos, 1, 0);
    grid->addLayout(flechas, 1, 1);
    grid->addWidget(lstLista, 1, 2);
    auto *pie = new QHBoxLayout;
    pie->addWidget(lblcont);
    pie->addStretch();
    pie->addWidget(cmdAdd);
    pie->addWidget(cmdClose);
    grid->addLayout(pie, 2, 0, 1, 3);
    resize(780, 480);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(cmdQuitar, &QPushButton::clicked, this, [this] { cmdQuitar_Click(); });
    connect(cmdTodos, &QPushButton::clicked, this, [this] { cmdTodos_Click(); });
    connect(cmdquitarTodos, &QPushButton::clicked, this, [this] { cmdquitarTodos_Click(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    // Both directions share one handler. A double-clicked row moves only when it is the current,
    // selected row and has a name, so a row with an empty name moves only through the buttons.
    for (auto [desde, hacia] :
         {std::pair{lstcontactos, lstLista}, std::pair{lstLista, lstcontactos}}) {
        // The structured bindings are copied into named captures because lambdas cannot capture
        // structured bindings directly before C++20.
        connect(desde, &QTreeWidget::itemDoubleClicked, this, [this, desde = desde, hacia = hacia] {
            QTreeWidgetItem *item = desde->currentItem();
            if (item && item->isSelected() && !item->text(0).isEmpty())
                moverFila(desde, hacia, desde->indexOfTopLevelItem(item));
        });
        connect(desde->header(), &QHeaderView::sectionClicked, this,
                [this, list = desde](int column) { ColumnClick(list, column); });
        ShowHeaderIcon(desde->model(), 0, 0, true);
    }
}

void frmUserGroup::msCargarUsuariosParaGrupo()
{
    setWindowTitle(QStringLiteral("Contactos de la Lista: ") + NombreLista.toUpper());
    const int miembros = llenar(lstLista, agenda::Lado::Miembros, NumeroLista);
    // The count is set only here, so it does not follow later moves between the sides.
    lblcont->setText(QString::number(miembros) + QStringLiteral(" Contactos en la lista"));
    llenar(lstcontactos, agenda::Lado::Fuera, NumeroLista);
}

void frmUserGroup::moverFila(QTreeWidget *desde, QTreeWidget *hacia, int fila)
{
    // The row goes to the end of the other side; only the double-click handler calls this.
    hacia->addTopLevelItem(desde->takeTopLevelItem(fila));
}

void frmUserGroup::mover(QTreeWidget *desde, QTreeWidget *hacia, bool soloSeleccionadas)
{
    QList<QTreeWidgetItem *> movidas;
    // Walking from the last row means taking row i shifts only rows already visited. With rows 1
    // and 3 of five selected, row 3 is taken, then row 1, and they arrive in that reversed order.
    for (int i = desde->topLevelItemCount() - 1; i >= 0; --i) {
        if (!soloSeleccionadas || desde->topLevelItem(i)->isSelected())
            movidas << desde->takeTopLevelItem(i);
    }
    // Moved rows are deselected so they don't count as selected on the other side, where the next
    // arrow press would send them back.
    for (QTreeWidgetItem *item : std::as_const(movidas))
        item->setSelected(false);
    hacia->addTopLevelItems(movidas);
}

void frmUserGroup::Command1_Click()
{
    mover(lstcontactos, lstLista, true);
}

void frmUserGroup::cmdQuitar_Click()
{
    mover(lstLista, lstcontactos, true);
}

void frmUserGroup::cmdTodos_Click()
{
    mover(lstcontactos, lstLista, false);
}

void frmUserGroup::cmdquitarTodos_Click()
{
    mover(lstLista, lstcontactos, false);
}

void frmUserGroup::cmdAdd_Click()
{
    // The saved set is the right side's codes in display order; an empty side passes an empty
    // list.
    QStringList codigos;
    codigos.reserve(lstLista->topLevelItemCount());
    for (int i = 0; i < lstLista->topLevelItemCount(); ++i)
        codigos << lstLista->topLevelItem(i)->text(1);
    try {
        agenda::GuardarMiembros(cnBaseDatos(), NumeroLista, codigos);
    } catch (const db::Error &e) {
        // Nothing was changed; the user keeps the moves and may try again or cancel.
        runtime::MsgBox(QStringLiteral("Error inesperado:") + QStringLiteral("\r\n") +
                            e.description(),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    // These are reset only after a successful save; the error path returns before this, so a retry
    // saves the same list.
    NombreLista.clear();
    NumeroLista = -1;
    accept();
}

void frmUserGroup::cmdClose_Click()
{
    NombreLista.clear();
    NumeroLista = -1;
    reject();
}

void frmUserGroup::ColumnClick(QTreeWidget *list, int column)
{
    // Each side has its own sort-state field, chosen by which tree's header was clicked.
    ordenarPorColumna(list, column, list == lstcontactos ? m_ordenContactos : m_ordenLista);
}
