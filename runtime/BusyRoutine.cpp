/*
 * Counts nested BusyRoutine lifetimes in a shared static depth. The begin hook runs only as the
 * outermost starts, and the end hook only as it finishes.
 */
#include "runtime/BusyRoutine.h"

namespace runtime {

namespace {

int &depth()
{
    static int d = 0;
    return d;
}

std::function<void()> &beginHook()
{
    static std::function<void()> f;
    return f;
}

std::function<void()> &endHook()
{
    static std::function<void()> f;
    return f;
}

} // namespace

BusyRoutine::BusyRoutine()
{
    if (depth()++ == 0 && beginHook())
        beginHook()();
}

BusyRoutine::~BusyRoutine()
{
    // Checked before the decrement, so only the last live instance calls the end hook.
    if (depth() == 1 && endHook())
        endHook()();
    --depth();
}

void BusyRoutine::setHooks(std::function<void()> begin, std::function<void()> end)
{
    beginHook() = std::move(begin);
    endHook() = std::move(end);
}

} // namespace runtime
