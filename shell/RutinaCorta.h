#pragma once

#include "runtime/BusyRoutine.h"
#include "shell/Rutinas.h"

// A routine that works on the database in slices from the event loop (an import, a due-run pass),
// under a busy pointer. The windows take clicks and keys meanwhile: what starts a routine or
// conflicts with this one is refused by the gate, with its message, and a close box pressed
// meanwhile is refused the same way while the routine goes on under the refusal's box.
class RutinaCorta
{
public:
    explicit RutinaCorta(Rutina rutina) : m_enCurso(rutina) {}

private:
    // Members end in reverse order: the pointer goes back while the gate is still closed.
    RutinaEnCurso m_enCurso;
    runtime::BusyRoutine m_ocupado;
};
