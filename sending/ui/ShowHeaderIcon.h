#pragma once

class QAbstractItemModel;

// Shows (or removes) a sort arrow from ImageList5 in one column header of a list.
// picture 0 ascending, 1 descending.
void ShowHeaderIcon(QAbstractItemModel *model, int column, int picture, bool show);
