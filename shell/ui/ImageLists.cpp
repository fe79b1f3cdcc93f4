#include "shell/ui/ImageLists.h"

// Placeholders until the main window's pictures land.
namespace ImageLists {
QIcon imageList1(int)
{
    return {};
}
QIcon imageList3(int)
{
    return {};
}
QIcon imageList4(int)
{
    return {};
}
QIcon imageList5(int)
{
    return {};
}
} // namespace ImageLists
