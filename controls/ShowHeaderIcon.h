#pragma once

#include <Qt>

class QAbstractItemModel;

// Header data role holding the number of the arrow shown (absent when none), so that the
// direction can be read back without comparing pictures.
inline constexpr int kHeaderPictureRole = Qt::UserRole + 100;

// Shows (or removes) a sort arrow in one column header of a list.
// picture 0 ascending, 1 descending.
void ShowHeaderIcon(QAbstractItemModel *model, int column, int picture, bool show);
