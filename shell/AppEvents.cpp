#include "shell/AppEvents.h"

AppEvents &AppEvents::instance()
{
    // Function-local static: one instance, built on first use.
    static AppEvents events;
    return events;
}
