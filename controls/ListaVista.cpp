#include "controls/ListaVista.h"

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
    estado = estado == 1 ? 2 : 1;
    return estado == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void mostrarOrden(QAbstractItemModel *model, int column, Qt::SortOrder order, int columns)
{
    if (columns < 0)
        columns = model->columnCount();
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
