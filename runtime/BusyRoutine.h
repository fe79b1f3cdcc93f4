#pragma once

#include <functional>

namespace runtime {

// Marks a routine that writes the database in slices from the event loop (an import, a due-run
// pass) for as long as it lives. Meanwhile a busy cursor shows and the user's clicks and keys are
// dropped, so that nothing the user does writes into the routine's open transaction or acts on
// what it is halfway through; windows still repaint, timers still run, a close is still asked,
// and input for a dialog opened meanwhile (a close's refusal) goes through.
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
