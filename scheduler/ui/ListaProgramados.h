#pragma once

#include "scheduler/Programados.h"

class QTreeWidget;

// The list of programmed sends shared by the programmed sends window and the send-now window:
// reads the sends and fills the list, one line each. False when they could not be read; the
// list then keeps no line.
bool llenarProgramados(QTreeWidget *list, QList<programados::Linea> &lineas);

// The send behind the selected line (by its number, as two sends may share a name); nullptr
// when none.
const programados::Linea *programadoSeleccionado(const QTreeWidget *list,
                                                 const QList<programados::Linea> &lineas);
