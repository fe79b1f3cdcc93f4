/*
 * Sets or clears one column's sort arrow on a model's horizontal header. The arrow icon goes in
 * the decoration role and its number in kHeaderPictureRole, so the two are always written or
 * cleared together.
 */
#include "controls/ShowHeaderIcon.h"

#include "controls/IconoSvg.h"

#include <QAbstractItemModel>

namespace {

// The sort arrows: 0 ascending, 1 descending.
QIcon flechaOrden(int picture)
{
    if (picture == 0)
        return iconoSvg(QStringLiteral("orden_asc"));
    if (picture == 1)
        return iconoSvg(QStringLiteral("orden_desc"));
    // Any other number gives an empty icon.
    return {};
}

} // namespace

void ShowHeaderIcon(QAbstractItemModel *model, int column, int picture, bool show)
{
    // A missing model or a column outside the model's range changes nothing.
    if (!model || column < 0 || column >= model->columnCount())
        return;
    model->setHeaderData(column, Qt::Horizontal, show ? QVariant(flechaOrden(picture)) : QVariant(),
                         Qt::DecorationRole);
    model->setHeaderData(column, Qt::Horizontal, show ? QVariant(picture) : QVariant(),
                         kHeaderPictureRole);
}
