#pragma once

#include "runtime/BusyRoutine.h"
#include "shell/Rutinas.h"

// A routine that works on the database in slices from the event loop (an import, a due-run pass),
// under a busy cursor that drops the user's clicks and keys. A close box pressed meanwhile is no
// input: the event loop hands it in between two slices, and it is refused with the routine's
// message while the routine goes on under the refusal's box.
class RutinaCorta
{
public:
    explicit RutinaCorta(Rutina rutina) : m_enCurso(rutina) {}

private:
    // Members end in reverse order: the drop ends while the gate is still closed.
    RutinaEnCurso m_enCurso;
    runtime::BusyRoutine m_ocupado;
};
