#pragma once

#include "runtime/BusyRoutine.h"
#include "shell/Rutinas.h"

// A short routine that works on the database under a busy cursor, dropping the user's clicks and
// keys (an import, a due-run pass). A close box pressed meanwhile is no input: it waits in the
// queue until the routine lets events through, at a log line or, for a routine with nothing to
// say, only as the drop ends, when the drop takes in what the window system still queued. The
// routine is still running then, so that close is refused with its message; ended first, it
// would let the program close under the tick or the command still on the stack.
class RutinaCorta
{
public:
    explicit RutinaCorta(Rutina rutina) : m_enCurso(rutina) {}

private:
    // Members end in reverse order: the drop ends while the routine still runs.
    RutinaEnCurso m_enCurso;
    runtime::BusyRoutine m_ocupado;
};
