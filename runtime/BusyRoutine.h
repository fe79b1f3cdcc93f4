#pragma once

#include <functional>

namespace runtime {

// Marks a routine that works on the database from the event loop (an import, a due-run pass) for
// as long as it lives: a busy pointer shows meanwhile. The windows take clicks and keys as ever;
// what conflicts with the routine is refused by the routine's own gate, with its message.
class BusyRoutine
{
public:
    BusyRoutine();
    ~BusyRoutine();
    BusyRoutine(const BusyRoutine &) = delete;
    BusyRoutine &operator=(const BusyRoutine &) = delete;

    // Set by the windows' side: called when the first routine starts and when the last ends.
    static void setHooks(std::function<void()> begin, std::function<void()> end);
};

} // namespace runtime
