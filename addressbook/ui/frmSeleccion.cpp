/*
 * Picks the recipients of a message. Contacts and lists on the left are moved or copied into the
 * destinations on the right, and accepting resolves those lines through destinatarios::Resolver
 * into the shared elegidos() list, with the names joined by ';' in sDestinos. A small book is read
 * directly; once it reaches kContactosAparte rows it is read on the worker m_lector, and the two
 * long lists are sorted by an OrdenAparte each. While a read or sort runs, the rows and their
 * buttons are disabled, and any close asked for meanwhile is held in m_cierre until leido or
 * ordenada carries it out. Sort directions and the last chosen contacts are static, so they
 * outlast each picker that mostrar unloads.
 */
#include "addressbook/ui/frmSeleccion.h"

#include "addressbook/Agenda.h"
#include "addressbook/Destinatarios.h"
#include "controls/ListaItem.h"
#include "controls/ListaVista.h"
#include "controls/OrdenAparte.h"
#include "controls/ShowHeaderIcon.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Each list's sort direction lives for the program's run: 0 unset, 1 on (descending), 2 off.
QHash<QString, int> &ordenes()
{
    // The table is keyed by each list's objectName, so the three lists keep separate directions.
    // Being static, it also survives the picker's unload and feeds the next picker through
    // m_ordenes.
    static QHash<QString, int> o;
    return o;
}

QTreeWidget *nuevaLista(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(int(headers.size()));
    list->setHeaderLabels(headers);
    prepararLista(list);
    return list;
}

} // namespace

frmSeleccion::frmSeleccion(QWidget *parent) : QDialog(parent), m_ordenes(&ordenes())
{
    setObjectName(QStringLiteral("frmSeleccion"));
    setWindowTitle(QStringLiteral("Selección de destinatarios"));
    setWindowIcon(ImageLists::imageList4(15));

    lstcontactos = nuevaLista(this, QStringLiteral("lstcontactos"),
                              {QStringLiteral("Nombre"), QStringLiteral("Número")});
    // Several contacts, and below them several lists, can be chosen for a single "Para >" press.
    lstcontactos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstlistas = nuevaLista(
        this, QStringLiteral("lstlistas"),
        {QStringLiteral("Lista"), QStringLiteral("Nombre"), QStringLiteral("Nº Contactos")});
    lstlistas->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstdestinos = nuevaLista(this, QStringLiteral("lstdestinos"),
                             {QStringLiteral("Nombre"), QStringLiteral("Número")});

    Command1 = new QPushButton(QStringLiteral("Para >"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    cmdTodos = new QPushButton(this);
    cmdTodos->setObjectName(QStringLiteral("cmdTodos"));
    cmdTodos->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    Command2 = new QPushButton(QStringLiteral("Para >"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    cmdTodoslista = new QPushButton(this);
    cmdTodoslista->setObjectName(QStringLiteral("cmdTodoslista"));
    cmdTodoslista->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    cmdVaciarLista = new QPushButton(this);
    cmdVaciarLista->setObjectName(QStringLiteral("cmdVaciarLista"));
    cmdVaciarLista->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    cmdVaciarLista->setToolTip(QStringLiteral("Vaciar Lista"));
    txtBuscar = new QLineEdit(this);
    txtBuscar->setObjectName(QStringLiteral("txtBuscar"));
    cmdBuscar = new QPushButton(QStringLiteral("&Buscar"), this);
    cmdBuscar->setObjectName(QStringLiteral("cmdBuscar"));
    cmdAdd = new QPushButton(QStringLiteral("&Aceptar"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdClose = new QPushButton(QStringLiteral("&Cancelar"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // With auto-default off, no button becomes the default that Enter presses, including while
    // typing in the search box.
    for (QPushButton *b :
         {Command1, cmdTodos, Command2, cmdTodoslista, cmdVaciarLista, cmdBuscar, cmdAdd, cmdClose})
        b->setAutoDefault(false);

    auto *grid = m_grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Contactos"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Destinos Seleccionados"), this), 0, 2);
    grid->addWidget(lstcontactos, 1, 0);
    auto *flechas1 = new QVBoxLayout;
    flechas1->addStretch();
    flechas1->addWidget(Command1);
    flechas1->addWidget(cmdTodos);
    flechas1->addStretch();
    grid->addLayout(flechas1, 1, 1);
    grid->addWidget(lstdestinos, 1, 2, 3, 1);
    auto *buscar = new QHBoxLayout;
    buscar->addWidget(new QLabel(QStringLiteral("Buscar Contactos"), this));
    buscar->addWidget(txtBuscar, 1);
    buscar->addWidget(cmdBuscar);
    grid->addLayout(buscar, 2, 0);
    auto *listas = new QVBoxLayout;
    listas->addWidget(new QLabel(QStringLiteral("Listas"), this));
    listas->addWidget(lstlistas);
    grid->addLayout(listas, 3, 0);
    auto *flechas2 = new QVBoxLayout;
    flechas2->addStretch();
    flechas2->addWidget(Command2);
    flechas2->addWidget(cmdTodoslista);
    flechas2->addStretch();
    grid->addLayout(flechas2, 3, 1);
    auto *botones = m_botones = new QHBoxLayout;
    botones->addWidget(cmdVaciarLista);
    botones->addStretch();
    botones->addWidget(cmdAdd);
    botones->addWidget(cmdClose);
    grid->addLayout(botones, 4, 0, 1, 3);
    setFixedSize(760, 520);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(cmdTodos, &QPushButton::clicked, this, [this] { cmdTodos_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(cmdTodoslista, &QPushButton::clicked, this, [this] { cmdTodoslista_Click(); });
    connect(cmdVaciarLista, &QPushButton::clicked, this, [this] { cmdVaciarLista_Click(); });
    connect(cmdBuscar, &QPushButton::clicked, this, [this] { cmdBuscar_Click(); });
    // The search also runs on every keystroke, jumping to the first name that starts with the text
    // typed so far.
    connect(txtBuscar, &QLineEdit::textChanged, this, [this] { cmdBuscar_Click(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(lstcontactos, &QTreeWidget::itemDoubleClicked, this, [this] {
        QTreeWidgetItem *item = lstcontactos->currentItem();
        if (item && !item->text(0).isEmpty())
            moverContacto(item);
    });
    connect(lstlistas, &QTreeWidget::itemDoubleClicked, this, [this] {
        QTreeWidgetItem *item = lstlistas->currentItem();
        if (item && !item->text(0).isEmpty())
            anadirLista(item);
    });
    connect(lstdestinos, &QTreeWidget::itemDoubleClicked, this, [this] {
        QTreeWidgetItem *item = lstdestinos->currentItem();
        if (!item || item->text(0).isEmpty())
            return;
        // A double-clicked destination row is removed. A contact goes back into the contacts list.
        // A chosen list, whose second column reads "Lista (N Contactos)", is only dropped, because
        // adding a list copies it and never takes it out of lstlistas.
        if (!item->text(1).contains(QLatin1String("Lista")))
            anadirAContactos(item->text(0), item->text(1));
        delete item;
    });
    for (QTreeWidget *list : {lstcontactos, lstlistas, lstdestinos})
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { ColumnClick(list, column); });

    // The lists a whole book can fill are sorted elsewhere when long.
    for (QTreeWidget *list : {lstcontactos, lstdestinos}) {
        // Each OrdenAparte is a direct child of its list, which is how ordenar and ordenando find
        // it; its ordenada signal lets the picker enable its rows again.
        auto *orden = new OrdenAparte(list, kContactosAparte);
        connect(orden, &OrdenAparte::ordenada, this, [this] { ordenada(); });
    }
    ordenInicial(lstcontactos);
    msCargarContactosYListas();
    for (QTreeWidget *list : {lstcontactos, lstlistas, lstdestinos})
        ShowHeaderIcon(list->model(), 0, 0, true);
}

namespace {

QTreeWidgetItem *filaLista(const agenda::ResumenLista &l)
{
    auto *item = new ListaItem(QStringList{
        QStringLiteral("%1").arg(l.grupo, 3, 10, QLatin1Char('0')), l.nombre, l.contactos});
    // The list goes by its number: another list may bear its name.
    item->setData(0, Qt::UserRole, l.grupo);
    // Columns 0 and 2 also carry their plain numbers under kRolOrden, beside their shown texts.
    item->setData(0, kRolOrden, l.grupo);
    item->setData(2, kRolOrden, l.contactos.toLongLong());
    return item;
}

} // namespace

// A book read on the worker: its rows, made and put in the contacts list's order there. Rows
// never handed to the lists go with it.
struct frmSeleccion::Lectura
{
    // ordenar, columna and orden copy the contacts list's sort state when the read starts; leido
    // compares them with the state it finds when the read returns.
    bool ordenar = false;
    int columna = 0;
    Qt::SortOrder orden = Qt::AscendingOrder;
    QList<QTreeWidgetItem *> contactos;
    QList<QTreeWidgetItem *> listas;

    // leido moves the rows out before handing them to the lists, so only rows left behind by a
    // dropped or failed read are deleted here.
    ~Lectura()
    {
        qDeleteAll(contactos);
        qDeleteAll(listas);
    }
};

void frmSeleccion::msCargarContactosYListas()
{
    // A reload asked for while the worker is reading is only noted; leido sees m_otraLectura and
    // reads again with the book as it is then.
    if (m_lector.ocupado()) {
        m_otraLectura = true;
        return;
    }
    int cuantos = 0;
    try {
        // The inner limit stops the count at kContactosAparte, so a large table is never counted
        // all the way through just to choose the path. On a database error the count stays 0 and
        // the book is read here.
        cuantos = cnBaseDatos()
                      .scalar(QStringLiteral("select count(*) from (select 1 from Abonados "
                                             "limit ?)"),
                              {kContactosAparte})
                      .toInt();
    } catch (const db::Error &) {
    }
    // A large book takes longer to read, list and sort than the windows may wait.
    if (cuantos >= kContactosAparte)
        return leerAparte();
    QList<QTreeWidgetItem *> contactos;
    QList<QTreeWidgetItem *> listas;
    try {
        for (const agenda::Entrada &e : agenda::Contactos(cnBaseDatos()))
            contactos << new ListaItem(QStringList{e.nombre, e.codigo});
        for (const agenda::ResumenLista &l : agenda::ResumenListas(cnBaseDatos()))
            listas << filaLista(l);
    } catch (const db::Error &) {
        // The lists keep what was filled so far.
    }
    poner(contactos, listas);
    reordenar(lstcontactos);
}

void frmSeleccion::leerAparte()
{
    // The flag is cleared here because this read answers any reload asked for before it started.
    m_otraLectura = false;
    auto lectura = std::make_shared<Lectura>();
    // Sorted on the worker the way the list shows now.
    lectura->ordenar = lstcontactos->property("ordenActivo").toBool();
    lectura->columna = lstcontactos->header()->sortIndicatorSection();
    lectura->orden = lstcontactos->header()->sortIndicatorOrder();
    // m_lectura is what leido takes over. The worker's lambda holds its own reference, so the rows
    // live until both sides have let go.
    m_lectura = lectura;
    // Nothing acts on the rows being read: what is chosen meanwhile would be listed twice.
    habilitarFilas(false);
    // The worker is given the database's path and works only through the connection c it is
    // passed, never through cnBaseDatos().
    m_lector.empezar(
        cnBaseDatos().path(), this,
        [lectura](db::Connection &c) {
            try {
                for (const agenda::Entrada &e : agenda::Contactos(c))
                    lectura->contactos << new ListaItem(QStringList{e.nombre, e.codigo});
                for (const agenda::ResumenLista &l : agenda::ResumenListas(c))
                    lectura->listas << filaLista(l);
            } catch (const db::Error &) {
                // The lists keep what was filled so far.
            }
            if (!lectura->ordenar)
                return;
            // As the list's own sort does it, equal texts kept in their order.
            const int columna = lectura->columna;
            auto menor = [columna](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
                return ListaItem::menor(*a, *b, columna);
            };
            // Descending order swaps the arguments instead of reversing an ascending result, so
            // rows with equal texts keep their read order in both directions.
            if (lectura->orden == Qt::AscendingOrder)
                std::stable_sort(lectura->contactos.begin(), lectura->contactos.end(), menor);
            else
                std::stable_sort(lectura->contactos.begin(), lectura->contactos.end(),
                                 [&menor](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
                                     return menor(b, a);
                                 });
        },
        &frmSeleccion::leido);
}

void frmSeleccion::leido()
{
    // The read is taken out of m_lectura at once, so a new read started below gets a free slot,
    // and this read's unused rows are deleted when this function returns.
    const std::shared_ptr<Lectura> lectura = std::exchange(m_lectura, nullptr);
    bool leida = true;
    try {
        // Any exception from recoger marks the read as lost, and the lists then keep the rows they
        // had.
        m_lector.recoger();
    } catch (...) {
        leida = false;
    }
    // For example, if the read began with the list sorted by column 0 ascending and the list is
    // now sorted by column 1, otroOrden is true.
    const bool otroOrden =
        lectura->ordenar != lstcontactos->property("ordenActivo").toBool() ||
        (lectura->ordenar && (lectura->columna != lstcontactos->header()->sortIndicatorSection() ||
                              lectura->orden != lstcontactos->header()->sortIndicatorOrder()));
    // Out of date before it came: read again, unless the picker is closing.
    if (!m_cierre && (m_otraLectura || (leida && otroOrden)))
        return msCargarContactosYListas();
    habilitarFilas(true);
    if (leida) {
        poner(std::exchange(lectura->contactos, {}), std::exchange(lectura->listas, {}));
        // otroOrden can be true here only while closing, since otherwise the code above reads
        // again; the rows then take the current order through reordenar.
        if (otroOrden)
            reordenar(lstcontactos);
    }
    // The close held back by done is carried out now, once, and m_cierre is cleared.
    if (m_cierre)
        QDialog::done(*std::exchange(m_cierre, std::nullopt));
}

void frmSeleccion::poner(QList<QTreeWidgetItem *> contactos, QList<QTreeWidgetItem *> listas)
{
    // Lists are only emptied for rows to take their place.
    if (!contactos.isEmpty()) {
        lstcontactos->clear();
        lstcontactos->addTopLevelItems(contactos);
    }
    if (!listas.isEmpty()) {
        lstlistas->clear();
        lstlistas->addTopLevelItems(listas);
    }
    // The lists are sorted again on every call, whether or not they received new rows.
    reordenar(lstlistas);
}

void frmSeleccion::habilitarFilas(bool habilitar)
{
    // lstdestinos, cmdAdd and cmdClose stay enabled, so the user can still accept or cancel; done
    // then waits for the running work.
    for (QWidget *w :
         std::initializer_list<QWidget *>{lstcontactos, lstlistas, Command1, cmdTodos, Command2,
                                          cmdTodoslista, cmdVaciarLista, txtBuscar, cmdBuscar})
        w->setEnabled(habilitar);
}

void frmSeleccion::done(int resultado)
{
    // The rows being read or sorted are the worker's until it is over: the picker goes once it
    // is.
    if (m_lector.ocupado() || ordenando()) {
        // Only the first result asked for is kept; any later accept or cancel made while waiting
        // is dropped.
        if (!m_cierre)
            m_cierre = resultado;
        return;
    }
    QDialog::done(resultado);
}

void frmSeleccion::msDeseleccionarContactos()
{
    lstcontactos->clearSelection();
}

void frmSeleccion::anadirADestinos(const QList<QTreeWidgetItem *> &items)
{
    // Sorted once for the whole lot: sorting after every row made moving thousands of contacts
    // into a sorted list take seconds.
    lstdestinos->addTopLevelItems(items);
    // ColumnClick sets ordenActivo, so destinations added before any header click keep their
    // arrival order.
    if (lstdestinos->property("ordenActivo").toBool())
        ordenar(lstdestinos, lstdestinos->header()->sortIndicatorSection(),
                lstdestinos->header()->sortIndicatorOrder());
}

void frmSeleccion::ordenar(QTreeWidget *list, int column, Qt::SortOrder orden)
{
    // Only lstcontactos and lstdestinos have an OrdenAparte, so lstlistas is sorted in place. When
    // an OrdenAparte's ordenar returns false, the rows are disabled until ordenada finds no sort
    // still running.
    auto *aparte = list->findChild<OrdenAparte *>(QString(), Qt::FindDirectChildrenOnly);
    if (!aparte) {
        list->sortItems(column, orden);
        return;
    }
    // Nothing acts on the rows while they are out of their list.
    if (!aparte->ordenar(column, orden))
        habilitarFilas(false);
}

bool frmSeleccion::ordenando() const
{
    for (const QTreeWidget *list : {lstcontactos, lstdestinos}) {
        // Both lists are assumed to have their OrdenAparte, as the constructor gives each of them
        // one.
        if (list->findChild<OrdenAparte *>(QString(), Qt::FindDirectChildrenOnly)->enCurso())
            return true;
    }
    return false;
}

void frmSeleccion::ordenada()
{
    // Each OrdenAparte signals on its own, so the rows come back only once neither sort is
    // running.
    if (ordenando())
        return;
    habilitarFilas(true);
    if (m_cierre)
        QDialog::done(*std::exchange(m_cierre, std::nullopt));
}

void frmSeleccion::anadirAContactos(const QString &nombre, const QString &numero)
{
    // One row into a whole book: put in its place rather than the book sorted again.
    insertarEnOrden(lstcontactos, new ListaItem(QStringList{nombre, numero}));
}

void frmSeleccion::moverContacto(QTreeWidgetItem *item)
{
    moverContactos({lstcontactos->indexOfTopLevelItem(item)});
}

void frmSeleccion::moverContactos(const QList<int> &filas)
{
    QList<QTreeWidgetItem *> sacados;
    sacados.reserve(filas.size());
    // takeChildren returns the rows from top to bottom. Reversing them gives the same
    // highest-first order as the per-row path, so the destinations receive the rows in the same
    // order either way.
    if (filas.size() == lstcontactos->topLevelItemCount()) {
        // Every contact: out in one step rather than one removal per row.
        sacados = lstcontactos->invisibleRootItem()->takeChildren();
        std::reverse(sacados.begin(), sacados.end());
    } else {
        // filas must run from the highest row down, because taking a row moves the rows below it
        // up. For example, {5, 2} takes rows 5 and then 2; in the order {2, 5}, the second take
        // would get what used to be row 6.
        for (int fila : filas)
            sacados << lstcontactos->takeTopLevelItem(fila);
    }
    // Fresh rows: a taken row still carries its selection from the contact list.
    QList<QTreeWidgetItem *> nuevos;
    nuevos.reserve(sacados.size());
    for (const QTreeWidgetItem *item : std::as_const(sacados))
        nuevos << new ListaItem(QStringList{item->text(0), item->text(1)});
    // The taken rows now belong to no list, so they are deleted here once they have been copied.
    qDeleteAll(sacados);
    anadirADestinos(nuevos);
}

void frmSeleccion::anadirLista(QTreeWidgetItem *item)
{
    anadirListas({lstlistas->indexOfTopLevelItem(item)});
}

void frmSeleccion::anadirListas(const QList<int> &filas)
{
    QList<QTreeWidgetItem *> nuevos;
    nuevos.reserve(filas.size());
    for (int fila : filas) {
        // A chosen list is only copied, so it stays in lstlistas.
        const QTreeWidgetItem *item = lstlistas->topLevelItem(fila);
        // For example, a list named Ventas with 40 contacts becomes the row Ventas | Lista (40
        // Contactos); the "Lista" text is what the destinations' double-click handler tests.
        auto *elegida =
            new ListaItem(QStringList{item->text(1), QStringLiteral("Lista (") + item->text(2) +
                                                         QStringLiteral(" Contactos)")});
        // The list goes by its number: another list may bear its name.
        elegida->setData(0, Qt::UserRole, item->data(0, Qt::UserRole));
        nuevos << elegida;
    }
    anadirADestinos(nuevos);
}

namespace {

// The selected rows of a list, highest first: the order the "Para >" buttons take them in.
QList<int> filasElegidas(const QTreeWidget *list)
{
    QList<int> filas;
    const QModelIndexList elegidas = list->selectionModel()->selectedRows();
    filas.reserve(elegidas.size());
    for (const QModelIndex &i : elegidas)
        filas << i.row();
    std::sort(filas.begin(), filas.end(), std::greater<int>());
    return filas;
}

QList<int> todasLasFilas(const QTreeWidget *list)
{
    QList<int> filas;
    // The rows run from last to first, the order moverContactos needs.
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        filas << i;
    return filas;
}

} // namespace

void frmSeleccion::Command1_Click()
{
    moverContactos(filasElegidas(lstcontactos));
}

void frmSeleccion::cmdTodos_Click()
{
    moverContactos(todasLasFilas(lstcontactos));
}

void frmSeleccion::Command2_Click()
{
    anadirListas(filasElegidas(lstlistas));
}

void frmSeleccion::cmdTodoslista_Click()
{
    anadirListas(todasLasFilas(lstlistas));
}

void frmSeleccion::cmdVaciarLista_Click()
{
    // Reading the whole book again brings back the contacts that had been moved out of the
    // contacts list.
    lstdestinos->clear();
    msCargarContactosYListas();
}

void frmSeleccion::cmdBuscar_Click()
{
    // Both sides are compared in upper case, so letter case is ignored. An empty text matches the
    // first row, so clearing the box selects that row.
    const QString buscado = txtBuscar->text().toUpper();
    const int n = lstcontactos->topLevelItemCount();
    QTreeWidgetItem *encontrado = nullptr;
    // The first name in the list's current order that starts with the text wins.
    for (int i = 0; i < n && !encontrado; ++i) {
        QTreeWidgetItem *item = lstcontactos->topLevelItem(i);
        if (item->text(0).toUpper().startsWith(buscado))
            encontrado = item;
    }
    if (!encontrado && n > 0) {
        QTreeWidgetItem *ultimo = lstcontactos->topLevelItem(n - 1);
        if (ultimo->text(0).toUpper().contains(buscado))
            encontrado = ultimo;
    }
    if (!encontrado) {
        runtime::MsgBox(QStringLiteral("Usuario inexistente"), runtime::Icon::Information,
                        runtime::Buttons::OK, {}, 1, this);
        return;
    }
    msDeseleccionarContactos();
    encontrado->setSelected(true);
    // NoUpdate makes the row current without touching the selection just set.
    lstcontactos->setCurrentItem(encontrado, 0, QItemSelectionModel::NoUpdate);
    lstcontactos->scrollToItem(encontrado);
}

QList<destinatarios::Destino> frmSeleccion::lineasElegidas() const
{
    QList<destinatarios::Destino> elegidos;
    elegidos.reserve(lstdestinos->topLevelItemCount());
    for (int i = 0; i < lstdestinos->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstdestinos->topLevelItem(i);
        destinatarios::Destino d{item->text(0), item->text(1), {}};
        // For a list, the key is its number from UserRole; for a contact, it is d.segunda, taken
        // from the second column.
        d.clave = d.esLista() ? item->data(0, Qt::UserRole).toString() : d.segunda;
        elegidos.append(d);
    }
    return elegidos;
}

QList<destinatarios::Contacto> &frmSeleccion::elegidos()
{
    // The list is static so that callers can read the chosen contacts after mostrar has unloaded
    // the picker; each accept replaces it.
    static QList<destinatarios::Contacto> ultimos;
    return ultimos;
}

QString frmSeleccion::SeleccionarDestinatarios()
{
    // The list is emptied first, so a failed resolve leaves no contacts from an earlier accept.
    elegidos().clear();
    try {
        elegidos() = destinatarios::Resolver(cnBaseDatos(), lineasElegidas());
        QStringList nombres;
        nombres.reserve(elegidos().size());
        for (const destinatarios::Contacto &k : std::as_const(elegidos()))
            nombres << k.alias;
        // For example, contacts with the aliases Ana and Luis give "Ana;Luis".
        return nombres.join(QLatin1Char(';'));
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("Error en Funcion Seleccionar Destinatarios") +
                            QStringLiteral("\r\n") + e.description(),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return {};
    }
}

void frmSeleccion::cmdAdd_Click()
{
    if (cerrando())
        return;
    // A failed resolve returns an empty text, and the picker still closes as accepted.
    sDestinos = SeleccionarDestinatarios();
    accept();
}

// The direction entry is created as 0 by operator[] on a list's first click and handed to
// alternarOrden, which gives the order to show and sort by; ordenActivo then marks the list as
// sorted.
void frmSeleccion::ColumnClick(QTreeWidget *list, int column)
{
    // Once a list has been sorted by a header click it keeps its order as entries arrive.
    const Qt::SortOrder orden = alternarOrden((*m_ordenes)[list->objectName()]);
    list->setProperty("ordenActivo", true);
    mostrarOrden(list->model(), column, orden);
    ordenar(list, column, orden);
}

bool frmSeleccion::mostrar(QWidget *owner)
{
    frmSeleccion *picker = runtime::Forms::get<frmSeleccion>();
    // A picker without a parent is put under the owner's window, and the Dialog flag keeps it a
    // separate dialog window.
    if (owner && !picker->parentWidget())
        picker->setParent(owner->window(), picker->windowFlags() | Qt::Dialog);
    const bool aceptado = picker->exec() == QDialog::Accepted;
    // The picker is unloaded after each use; only the static sort directions and elegidos() carry
    // over to the next one.
    runtime::Forms::unload<frmSeleccion>();
    return aceptado;
}

namespace {
// This registers the picker during static initialisation under the name frmSeleccion.ShowModal, so
// it can be run by name; the action returns whether the picker was accepted.
const bool registrado = runtime::Forms::registerAction(
    QStringLiteral("frmSeleccion.ShowModal"),
    [](const QVariantList &) { return QVariant(frmSeleccion::mostrar()); });
} // namespace
