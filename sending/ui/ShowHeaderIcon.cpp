/*
 * Sets or clears a column header's sort arrow image, and the picture number beside it under
 * kHeaderPictureRole.
 */
#include "sending/ui/ShowHeaderIcon.h"

#include "shell/ui/ImageLists.h"

#include <QAbstractItemModel>

void ShowHeaderIcon(QAbstractItemModel *model, int column, int picture, bool show)
{
    // A null model or a column out of range leaves the headers unchanged.
    if (!model || column < 0 || column >= model->columnCount())
        return;
    model->setHeaderData(column, Qt::Horizontal,
                         show ? QVariant(ImageLists::imageList5(picture)) : QVariant(),
                         Qt::DecorationRole);
    model->setHeaderData(column, Qt::Horizontal, show ? QVariant(picture) : QVariant(),
                         kHeaderPictureRole);
}
