#pragma once

#include <QList>
#include <QString>

// What the main window's menu bar, tool bar and tray menu offer, each under the key its click
// handler answers to. The window draws them; what they hold is read here, without a window.
namespace menuprincipal {

// The picture list an item's picture comes from.
enum class Lista { Ninguna, L3, L4 };

struct ItemMenu
{
    const char *key;
    const char *parent; // the group it hangs from; none for a group on the bar
    int style;          // 0/1 ordinary, 2 check mark, 3 separator
    QString caption;
    Lista lista;
    int picture;
};

struct BotonToolbar
{
    QString caption;
    const char *key;
    QString descripcion;
    QString tooltip; // the caption when empty
    int picture;
};

struct ItemBandeja
{
    const char *key;
    QString caption; // "-" for a separator
};

// The menu bar's groups and items, each group before its items, in the order shown.
QList<ItemMenu> ItemsMenu();
QList<BotonToolbar> BotonesToolbar();
QList<ItemBandeja> ItemsBandeja();

} // namespace menuprincipal
