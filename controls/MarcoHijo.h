#pragma once

#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QPoint;
class QRect;
class QWidget;

// The part of the MDI area a child window may take: the visible viewport above the events
// panel docked at its bottom.
QRect areaLibre(const QMdiArea *area);

// Makes a child window's frame no larger than the free part of its area, as far as its layout
// lets it shrink, so that a small screen does not hide its lower buttons behind the panel.
void encajarMarco(QMdiSubWindow *sub);

// Moves a child window's frame to a place in its area, pulled back up and left as far as the
// frame needs to lie inside the free part (never past its top left corner).
void moverMarco(QMdiSubWindow *sub, const QPoint &lugar);

// Centres a child window's frame across the free part of its area, a quarter of the way down,
// never above or left of it; a frame maximised or minimised stays as it is.
void centrarMarco(QWidget *form);

// Calls `colocar` now and whenever the frame of a child window is resized. Call it on every
// show: the window may have been given another frame.
void seguirMarco(QWidget *form, std::function<void()> colocar);
