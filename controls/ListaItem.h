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
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant a = data(column, kRolOrden);
        const QVariant b = other.data(column, kRolOrden);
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
        return compararTextos(text(column), other.text(column)) < 0;
    }
};
