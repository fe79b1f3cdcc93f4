#pragma once

#include <functional>

namespace runtime {

// Marks a short routine that writes the database (an import, a due-run pass) for as long as it
// lives. Meanwhile a busy cursor shows and the user's clicks and keys are dropped, never
// replayed later, when they could land on whatever stands there by then; windows still repaint,
// timers still run, and input for a dialog opened meanwhile (a message the routine shows) goes
// through.
class BusyRoutine
{
public:
    BusyRoutine();
    ~BusyRoutine();
    BusyRoutine(const BusyRoutine &) = delete;
    BusyRoutine &operator=(const BusyRoutine &) = delete;

    static bool active();

    // Set by the windows' side: called when the first routine starts and when the last ends.
    static void setHooks(std::function<void()> begin, std::function<void()> end);
};

} // namespace runtime
