#pragma once

#include "runtime/ShellOpen.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

#include <time.h>

// What a test changes for the whole process comes back when the guard goes, also when a check
// fails half-way and returns early.
namespace cvm::test {

// An environment variable set (or removed, with nullopt) for the guard's life.
class VariableEntorno
{
public:
    VariableEntorno(const char *name, const std::optional<QByteArray> &value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_antes = qgetenv(name);
        poner(value);
    }
    ~VariableEntorno() { poner(m_antes); }
    VariableEntorno(const VariableEntorno &) = delete;
    VariableEntorno &operator=(const VariableEntorno &) = delete;

    void poner(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<QByteArray> m_antes;
};

// The local time zone (TZ) set for the guard's life: the C library reads TZ again only when
// told to.
class ZonaHoraria
{
public:
    explicit ZonaHoraria(const QByteArray &zona)
    {
        m_tz.emplace("TZ", zona);
        tzset();
    }
    ~ZonaHoraria()
    {
        m_tz.reset();
        tzset();
    }
    ZonaHoraria(const ZonaHoraria &) = delete;
    ZonaHoraria &operator=(const ZonaHoraria &) = delete;

private:
    std::optional<VariableEntorno> m_tz;
};

// The desktop's opener replaced by a test's for the guard's life; none after it.
class AbridorPrueba
{
public:
    explicit AbridorPrueba(runtime::ShellOpener opener)
    {
        runtime::setShellOpener(std::move(opener));
    }
    ~AbridorPrueba() { runtime::setShellOpener({}); }
    AbridorPrueba(const AbridorPrueba &) = delete;
    AbridorPrueba &operator=(const AbridorPrueba &) = delete;
};

} // namespace cvm::test
