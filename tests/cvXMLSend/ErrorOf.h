#pragma once

#include "runtime/automation.h"

#include <functional>

// The number a call raises, 0 when it raises nothing.
inline int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const automation::Error &e) {
        return e.number;
    }
    return 0;
}
