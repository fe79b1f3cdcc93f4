#include "runtime/db_p.h"

#include <QList>

#include <chrono>
#include <limits>
#include <thread>

// A database written by this program's own routine is no other program's doing: whoever finds it
// busy waits at most a frame, with a word to the routine to let it in, and is told the routine's
// own message when it cannot wait longer. Any other holder is waited for as SQLite's own timeout
// would.

namespace db {

using namespace detail;

namespace {

// How long a connection that is no routine's waits for one of the program's routines: one frame
// of the windows' thread.
constexpr qint64 kOwnWaitMs = 16;
// How long a statement waits for anyone else.
constexpr qint64 kOtherWaitMs = 3000;
// A waiter asks again every millisecond; an ask older than this is from one that got in.
constexpr qint64 kAskFreshMs = 5;
// How long a connection waits at most for a routine that heard it and is committing: on a busy
// machine the routine's thread may take longer than a frame to finish its transaction.
constexpr qint64 kHeardWaitMs = 100;
// How long a routine that let the others in waits for them at most before it writes again.
constexpr qint64 kLetInMaxMs = 50;

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Routines
{
    std::mutex mutex;
    QList<ConnectionState *> states;
};

Routines &routines()
{
    static Routines r;
    return r;
}

// The last moment a connection waited for one of the routines, and the last a routine heard one.
std::atomic<qint64> lastAsk = std::numeric_limits<qint64>::min() / 2;
std::atomic<qint64> lastHeard = std::numeric_limits<qint64>::min() / 2;

thread_local QString busyCause;

// The text of the routine that holds the write lock of `path`, or, with no path, of any file.
QString holderOf(const ConnectionState *me, const QString &path)
{
    Routines &r = routines();
    const std::lock_guard lock(r.mutex);
    for (const ConnectionState *s : std::as_const(r.states)) {
        if (s != me && s->writing && (path.isEmpty() || s->path == path))
            return s->routine;
    }
    return {};
}

int onBusy(void *arg, int count)
{
    ConnectionState &me = *static_cast<ConnectionState *>(arg);
    thread_local qint64 since = 0;
    if (count == 0) {
        since = nowMs();
        busyCause.clear();
    }
    const qint64 waited = nowMs() - since;
    bool ownRoutine = false;
    if (me.routine.isEmpty()) {
        const QString holder = holderOf(&me, me.path);
        if (!holder.isEmpty()) {
            ownRoutine = true;
            lastAsk = nowMs();
            const bool heard = lastHeard.load() >= since;
            if (waited >= (heard ? kHeardWaitMs : kOwnWaitMs)) {
                busyCause = holder;
                return 0;
            }
        }
    }
    if (waited >= kOtherWaitMs)
        return 0;
    // SQLite's own timeout sleeps longer the longer it waits; a routine of ours lets the
    // statement in within a millisecond or two.
    const qint64 step = ownRoutine || count < 5 ? 1 : count < 20 ? 5 : 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    return 1;
}

} // namespace

namespace detail {

void waitWhenBusy(ConnectionState &state)
{
    sqlite3_busy_handler(state.db, &onBusy, &state);
}

void forgetRoutine(ConnectionState &state)
{
    Routines &r = routines();
    const std::lock_guard lock(r.mutex);
    r.states.removeOne(&state);
    state.routine.clear();
    state.writing = false;
}

QString ownBusyCause()
{
    QString cause = std::exchange(busyCause, QString());
    // A busy that came without a wait (a snapshot gone stale) is worded the same way.
    if (cause.isEmpty())
        cause = holderOf(nullptr, QString());
    return cause;
}

} // namespace detail

void Connection::setRoutine(const QString &refusal)
{
    requireOpen(m_state);
    Routines &r = routines();
    const std::lock_guard lock(r.mutex);
    m_state->routine = refusal;
    if (!r.states.contains(m_state.get()))
        r.states.append(m_state.get());
}

bool Connection::othersWaiting()
{
    const qint64 now = nowMs();
    if (now - lastAsk.load() >= kAskFreshMs)
        return false;
    lastHeard = now;
    return true;
}

void Connection::letWaitersIn()
{
    const qint64 start = nowMs();
    while (othersWaiting() && nowMs() - start < kLetInMaxMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace db
