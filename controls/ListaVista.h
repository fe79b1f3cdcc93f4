#pragma once

#include <QList>
#include <QString>
#include <Qt>

class QAbstractItemModel;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

// Sets a list up as a report: one row per item, whole rows selected one at a time, nothing
// edited in place, and header clicks left to the window (no built-in sort arrow).
void prepararLista(QTreeView *list);

// The next direction of a list whose header was clicked: the state is 0 before the first
// click, then 1 (descending) and 2 (ascending) in turn.
Qt::SortOrder alternarOrden(int &estado);

// Shows the sort arrow for a direction in one column header and removes it from the others
// (the first `columns` columns; all of them when negative).
void mostrarOrden(QAbstractItemModel *model, int column, Qt::SortOrder order, int columns = -1);

// A header click on a list of items: sorts by that column in the next direction, keeps sorting
// on for later refills and shows the arrow on that column only.
void ordenarPorColumna(QTreeWidget *list, int column, int &estado);

// A list whose rows come in name order from the database, whose collation is not Spanish:
// from its first fill on it shows them in the Spanish order a header click on that column gives,
// and keeps it through refills until a header click chooses another.
void ordenInicial(QTreeWidget *list, int column = 0);

// After a refill: the order of the last header click again, or the list's initial order.
void reordenar(QTreeWidget *list);

// Adds one row where the list's order puts it (after the rows equal to it, as sorting the list
// again would), without sorting the others again; at the end of a list that keeps no order.
void insertarEnOrden(QTreeWidget *list, QTreeWidgetItem *item);

// The selected row of a list, found again after the list is filled anew: by its texts in the
// given columns, a key its rows do not share. Noted when made; a list filled in blocks looks
// again after each block until the row is back.
class SeleccionRecordada
{
public:
    SeleccionRecordada(QTreeView *list, QList<int> columns);
    // Selects the noted row when the list holds it; true once there is nothing left to look for.
    bool volver();

private:
    QString clave(int row) const;

    QTreeView *m_list;
    QList<int> m_columns;
    QString m_clave;
    int m_visto = 0;
};
