/*
 * Exports the plain C entry points a host uses to load the library's classes. They register or
 * unregister each creatable class's ProgID against the library's own file path, create an object
 * by ProgID or class identifier, and report whether the library may unload. kCreatable is the one
 * list the first three walk; each entry pairs a class's ClassInfo with a factory wrapping a new
 * shared object in an ObjectRef. Every entry point returns 0 on success and 1 otherwise.
 */
#include "XMLSendClass.h"

#include "runtime/automation.h"

#include <dlfcn.h>

namespace {

using cvxml::XMLListas;
using cvxml::XMLMensajes;
using cvxml::XMLSendClass;

// The creatable classes, by ProgID or class identifier.
struct Creatable
{
    const cvxml::ClassInfo &info;
    automation::ObjectRef (*create)();
};

const Creatable kCreatable[] = {
    {XMLSendClass::info, [] { return automation::ObjectRef(std::make_shared<XMLSendClass>()); }},
    {XMLMensajes::info, [] { return automation::ObjectRef(std::make_shared<XMLMensajes>()); }},
    {XMLListas::info, [] { return automation::ObjectRef(std::make_shared<XMLListas>()); }},
};

QString ownPath()
{
    Dl_info info{};
    // dladdr on a function of this library finds the shared object it was loaded from; no path
    // means registration fails with 1.
    if (dladdr(reinterpret_cast<void *>(&ownPath), &info) == 0 || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

} // namespace

#define CV_EXPORT extern "C" __attribute__((visibility("default")))

CV_EXPORT int cvRegisterServer()
{
    try {
        const QString path = ownPath();
        if (path.isEmpty())
            return 1;
        for (const Creatable &c : kCreatable)
            automation::registry::add(QLatin1String(c.info.progId), path);
        return 0;
    } catch (...) {
        return 1;
    }
}

CV_EXPORT int cvUnregisterServer()
{
    try {
        for (const Creatable &c : kCreatable)
            automation::registry::remove(QLatin1String(c.info.progId));
        return 0;
    } catch (...) {
        return 1;
    }
}

CV_EXPORT int cvGetClassObject(const char *progId, automation::ObjectRef *out)
{
    if (!progId || !out)
        return 1;
    try {
        const QString wanted = QString::fromUtf8(progId);
        for (const Creatable &c : kCreatable) {
            // Compared case-insensitively with either the ProgID or the class identifier; the
            // first entry that matches wins.
            if (wanted.compare(QLatin1String(c.info.progId), Qt::CaseInsensitive) == 0 ||
                wanted.compare(QLatin1String(c.info.clsid), Qt::CaseInsensitive) == 0) {
                *out = c.create();
                return 0;
            }
        }
    } catch (...) {
    }
    // Reached when nothing matched or the creation threw; out is left as it was.
    return 1;
}

CV_EXPORT int cvCanUnloadNow()
{
    // Zero live objects means nothing of the library is in use, so the host may unload it.
    return cvxml::LiveObject::count() == 0 ? 0 : 1;
}
