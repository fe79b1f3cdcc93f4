#pragma once

#include "controls/OrdenTexto.h"

#include <QDateTime>
#include <QTreeWidgetItem>

// What a cell sorts by when its text does not say it: a number or a date and time. Cells with
// one come before cells without (a date before "nunca"); those without sort by their texts.
inline constexpr int kRolOrden = Qt::UserRole + 101;

// A list row that sorts by its texts in Spanish order without regard to case, as the program's
// lists do, and by the number or date a cell holds under `kRolOrden`.
class ListaItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        return menor(*this, other, treeWidget() ? treeWidget()->sortColumn() : 0);
    }

    // Whether row `x` sorts before row `y` by a column: the rule of the list's own sort, for rows
    // sorted where they are in no list (on a worker, say).
    static bool menor(const QTreeWidgetItem &x, const QTreeWidgetItem &y, int column)
    {
        const QVariant a = x.data(column, kRolOrden);
        const QVariant b = y.data(column, kRolOrden);
        if (a.isValid() != b.isValid())
            return a.isValid();
        if (a.isValid()) {
            if (a.userType() == QMetaType::QDateTime && b.userType() == QMetaType::QDateTime) {
                if (a.toDateTime() != b.toDateTime())
                    return a.toDateTime() < b.toDateTime();
            } else if (a.toLongLong() != b.toLongLong()) {
                return a.toLongLong() < b.toLongLong();
            }
        }
        return compararTextos(x.text(column), y.text(column)) < 0;
    }
};
