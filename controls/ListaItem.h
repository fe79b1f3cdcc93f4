#pragma once

#include "controls/OrdenTexto.h"

#include <QTreeWidgetItem>

// A list row that sorts by its texts in Spanish order without regard to case, as the program's
// lists do.
class ListaItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return compararTextos(text(column), other.text(column)) < 0;
    }
};
