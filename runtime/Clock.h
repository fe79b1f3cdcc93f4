#pragma once

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

#include <functional>

namespace runtime {

// The program's notion of "now". Tests fix it so that schedules and the batch's wait for the
// next second are deterministic.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;
    // An instant as this clock tells the time: in the time zone of what now() gives, so that
    // its date and time read as the user's wall clock reads.
    QDateTime inOwnZone(const QDateTime &instant) const;
    // Blocks until now() has reached the given time.
    virtual void waitUntil(const QDateTime &when);

    static Clock &instance();
    // Installs a clock (nullptr restores the system clock). The caller keeps ownership.
    static void setInstance(Clock *clock);
};

// A clock that stands still until told to move; waiting moves it to the time waited for. The
// send cycle waits on a worker thread while the windows may read the time.
class FixedClock : public Clock
{
public:
    explicit FixedClock(const QDateTime &start) : m_now(start) {}
    QDateTime now() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_now;
    }
    void waitUntil(const QDateTime &when) override
    {
        QMutexLocker lock(&m_mutex);
        if (when > m_now)
            m_now = when;
    }
    void set(const QDateTime &when)
    {
        QMutexLocker lock(&m_mutex);
        m_now = when;
    }
    void advance(qint64 ms)
    {
        QMutexLocker lock(&m_mutex);
        m_now = m_now.addMSecs(ms);
    }

private:
    mutable QMutex m_mutex;
    QDateTime m_now;
};

// Installs a clock for the life of a scope.
class ScopedClock
{
public:
    explicit ScopedClock(Clock &clock) { Clock::setInstance(&clock); }
    ~ScopedClock() { Clock::setInstance(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace runtime
