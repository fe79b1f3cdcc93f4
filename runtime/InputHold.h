#pragma once

#include <functional>

namespace runtime {

// Marks a routine that writes the database or talks to the platform (a send cycle, an import, a
// due-run pass) for as long as it lives. Meanwhile the user's clicks and keys wait, and reach
// the windows once the outermost routine ends; windows still repaint, timers still run, and
// input for a dialog the routine itself opens goes through. So no click acts on the rows in
// flight, nor changes the database under the routine.
class InputHold
{
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

    static bool active();

    // Set by the windows' side: called when the first routine starts and when the last ends.
    static void setHooks(std::function<void()> begin, std::function<void()> end);
};

} // namespace runtime
