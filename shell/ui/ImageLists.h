#pragma once

#include <QIcon>

// The main window's picture lists, shared by every window: ImageList4 the window icons and most
// menu pictures, ImageList1 the toolbar, ImageList3 two menu pictures (the sort arrows of the
// lists are ShowHeaderIcon's). Numbers as each list counts them.
namespace ImageLists {
QIcon imageList1(int picture);
QIcon imageList3(int picture);
QIcon imageList4(int picture);

// The program's own icon: main window, tray, and any picture a list does not hold.
QIcon iconoAplicacion();
} // namespace ImageLists
