/*
 * Counts nested InputHold objects in one static depth. The begin hook runs only on the step from 0
 * to 1 and the end hook on the return to 0, so nested holds fire each hook once. The count is kept
 * even with no hooks set.
 */
#include "runtime/InputHold.h"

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

InputHold::InputHold()
{
    if (depth()++ == 0 && beginHook())
        beginHook()();
}

InputHold::~InputHold()
{
    if (--depth() == 0 && endHook())
        endHook()();
}

bool InputHold::active()
{
    return depth() > 0;
}

void InputHold::setHooks(std::function<void()> begin, std::function<void()> end)
{
    beginHook() = std::move(begin);
    endHook() = std::move(end);
}

} // namespace runtime
