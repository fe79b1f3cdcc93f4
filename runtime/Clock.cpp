/*
 * Keeps one process-wide clock: instance() returns the clock installed through setInstance, or a
 * system clock when there is none. The base methods read time only through the virtual now(), so a
 * subclass that overrides it also moves inOwnZone's zone and the moment waitUntil returns.
 */
#include "runtime/Clock.h"

#include <QThread>
#include <QTimeZone>

namespace runtime {
namespace {
Clock &systemClock()
{
    static Clock c;
    return c;
}
Clock *&current()
{
    static Clock *c = nullptr;
    return c;
}
} // namespace

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

QDateTime Clock::inOwnZone(const QDateTime &instant) const
{
    const QDateTime ahora = now();
    switch (ahora.timeSpec()) {
    case Qt::LocalTime:
        return instant.toLocalTime();
    case Qt::UTC:
        return instant.toUTC();
    case Qt::OffsetFromUTC:
        return instant.toOffsetFromUtc(ahora.offsetFromUtc());
    case Qt::TimeZone:
        return instant.toTimeZone(ahora.timeZone());
    }
    return instant;
}

void Clock::waitUntil(const QDateTime &when)
{
    // Sleeps at most 50 ms per step and reads now() again each time, so a time already reached
    // returns at once.
    for (qint64 ms = now().msecsTo(when); ms > 0; ms = now().msecsTo(when))
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(ms, 50)));
}

Clock &Clock::instance()
{
    return current() ? *current() : systemClock();
}

void Clock::setInstance(Clock *clock)
{
    current() = clock;
}

} // namespace runtime
