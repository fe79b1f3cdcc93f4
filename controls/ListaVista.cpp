/*
 * Gives report lists a common setup and header-click sorting, and keeps a chosen row across
 * refills. A list of items marks that it keeps an order with the dynamic property ordenActivo,
 * which ordenarPorColumna and ordenInicial set. The column and direction are kept in the header's
 * sort indicator, which QTreeWidget::sortItems sets and which reordenar and insertarEnOrden read
 * back. A SeleccionRecordada is made before a refill, and its volver() is called after each block
 * until it returns true.
 */
#include "controls/ListaVista.h"

#include "controls/ListaItem.h"
#include "controls/ShowHeaderIcon.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QTreeWidget>

void prepararLista(QTreeView *list)
{
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
}

Qt::SortOrder alternarOrden(int &estado)
{
    // Both 0 and 2 lead to 1, so the first click gives descending, the second ascending and the
    // third descending again.
    estado = estado == 1 ? 2 : 1;
    return estado == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void mostrarOrden(QAbstractItemModel *model, int column, Qt::SortOrder order, int columns)
{
    if (columns < 0)
        columns = model->columnCount();
    // Qt::AscendingOrder converts to 0, the same value every other column gets, so only the last
    // argument tells the sorted column apart.
    for (int i = 0; i < columns; ++i)
        ShowHeaderIcon(model, i, i == column ? int(order) : 0, i == column);
}

void ordenarPorColumna(QTreeWidget *list, int column, int &estado)
{
    const Qt::SortOrder orden = alternarOrden(estado);
    list->sortItems(column, orden);
    list->setProperty("ordenActivo", true);
    mostrarOrden(list->model(), column, orden);
}

void ordenInicial(QTreeWidget *list, int column)
{
    list->sortItems(column, Qt::AscendingOrder);
    list->setProperty("ordenActivo", true);
}

void reordenar(QTreeWidget *list)
{
    if (list->property("ordenActivo").toBool())
        list->sortItems(list->header()->sortIndicatorSection(),
                        list->header()->sortIndicatorOrder());
}

void insertarEnOrden(QTreeWidget *list, QTreeWidgetItem *item)
{
    // A list that was never sorted keeps its rows in the order they arrive.
    if (!list->property("ordenActivo").toBool())
        return list->addTopLevelItem(item);
    const int column = list->header()->sortIndicatorSection();
    const bool ascending = list->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    // The first row the new one sorts before.
    int low = 0;
    int high = list->topLevelItemCount();
    // An equal row moves low past it, so the new row lands after its equals. In descending order
    // the arguments swap: with D, C, B and a new C, the old C is not less, so low passes it, and B
    // is less, so the result is D, C, C, B.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTreeWidgetItem &there = *list->topLevelItem(middle);
        if (ascending ? ListaItem::menor(*item, there, column)
                      : ListaItem::menor(there, *item, column))
            high = middle;
        else
            low = middle + 1;
    }
    list->insertTopLevelItem(low, item);
}

SeleccionRecordada::SeleccionRecordada(QTreeView *list, QList<int> columns)
    : m_list(list), m_columns(std::move(columns))
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        m_clave = clave(rows.first().row());
}

QString SeleccionRecordada::clave(int row) const
{
    const QAbstractItemModel *model = m_list->model();
    QStringList texts;
    for (int column : m_columns)
        texts << model->index(row, column).data().toString();
    // Cells never hold this character: the key cannot be made from two other cells.
    return texts.join(QChar(0x1F));
}

bool SeleccionRecordada::volver()
{
    if (m_clave.isEmpty())
        return true;
    const QAbstractItemModel *model = m_list->model();
    // A refill that starts over (a reset) is looked at from its first row again.
    if (m_visto > model->rowCount())
        m_visto = 0;
    // m_visto carries over between calls, so after each block only the rows not yet compared are
    // checked.
    for (; m_visto < model->rowCount(); ++m_visto) {
        if (clave(m_visto) != m_clave)
            continue;
        const QModelIndex index = model->index(m_visto, 0);
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        m_clave.clear();
        return true;
    }
    return false;
}
