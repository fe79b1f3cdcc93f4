#pragma once

#include "scheduler/Programados.h"

#include <functional>
#include <optional>

class QTreeWidget;
class QWidget;

// Has `ventana` list the sends again (`recargar`) whenever they change or another database
// opens: once per turn of the event loop, however many changes the turn brought.
void seguirProgramados(QWidget *ventana, std::function<void()> recargar);

// The list of programmed sends shared by the programmed sends window and the send-now window:
// reads the sends and fills the list, one line each, the line chosen before chosen again (by its
// send's number) when it is still listed. False when they could not be read; the list then keeps
// no line.
bool llenarProgramados(QTreeWidget *list, QList<programados::Linea> &lineas);

// The send behind the selected line (by its number, as two sends may share a name); nullptr
// when none.
const programados::Linea *programadoSeleccionado(const QTreeWidget *list,
                                                 const QList<programados::Linea> &lineas);

// The send behind the selected line, when the database still holds it as the line shows it.
// Otherwise (deleted, changed, or its number given to another send by another program) the list
// is filled again, `owner` says so, and nothing comes back: a command acts on what the user saw
// or on nothing. Nothing either when no line is selected.
std::optional<programados::Linea> programadoVigente(QWidget *owner, QTreeWidget *list,
                                                    QList<programados::Linea> &lineas);
