#pragma once

#include <QString>

#include <functional>

// The start procedure: single instance, title, main window, access gate, send window.
int Main(int argc, char **argv);

// Runs start-up steps under the start procedure's handler: a failure shows "Error nº", its
// number, three blanks and its description, and the steps end there.
void EjecutarConManejador(const std::function<void()> &pasos);

// The start procedure's windows: the main window shown and, once its first activation is over,
// the access gate and, when it opens, the send window.
void IniciarVentanas();
