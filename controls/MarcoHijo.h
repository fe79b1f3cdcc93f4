#pragma once

#include <functional>

class QWidget;

// Centres a child window's frame across the main window, a quarter of the way down; a frame
// maximised or minimised stays as it is.
void centrarMarco(QWidget *form);

// Calls `colocar` now and whenever the frame of a child window is resized. Call it on every
// show: the window may have been given another frame.
void seguirMarco(QWidget *form, std::function<void()> colocar);
