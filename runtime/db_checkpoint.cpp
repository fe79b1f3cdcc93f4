#include "runtime/db_p.h"

#include <QCoreApplication>
#include <QTimer>

#include <mutex>

// A commit first lands in the write-ahead log beside the file; people back up the file alone.
// So each commit is copied into the file shortly after it is made, when the program is back in
// its event loop (commits made meanwhile go with it), without waiting for anyone.

namespace db {

using namespace detail;

namespace {

// SQLite copies the log once it holds this many pages; so do we where no event loop runs or one
// does not come back for a long while.
constexpr int kLogPagesNow = 1000;
// A copy another program's reader held back is tried again after this long.
constexpr int kRetryMs = 1000;

std::function<void(const QString &)> &syncObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

// A passive checkpoint: it copies what no reader still needs and never waits for one.
bool copyLog(ConnectionState &state)
{
    int logFrames = 0;
    int copied = 0;
    const int rc =
        sqlite3_wal_checkpoint_v2(state.db, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
    return rc == SQLITE_OK && copied >= logFrames;
}

// Commits may come from any thread, but only the main thread's event loop is sure to run: the
// copy is always made there. Its connection may be another thread's; connections are opened
// serialized, and the copy holds `closing` so that its handle stays open under it.
void schedule(ConnectionState &state, int delayMs)
{
    if (state.checkpointDue.exchange(true))
        return;
    QCoreApplication *app = QCoreApplication::instance();
    auto copy = [weak = state.weak_from_this()] {
        const std::shared_ptr<ConnectionState> s = weak.lock();
        if (!s)
            return;
        const std::lock_guard lock(s->closing);
        if (!s->db)
            return;
        s->checkpointDue = false;
        // Inside a transaction the copy waits for its end.
        if (sqlite3_get_autocommit(s->db) == 0 || !copyLog(*s))
            schedule(*s, kRetryMs);
    };
    if (delayMs == 0)
        QMetaObject::invokeMethod(app, copy, Qt::QueuedConnection);
    else // a retry, made on the main thread itself
        QTimer::singleShot(delayMs, app, copy);
}

int committed(void *arg, sqlite3 *, const char *, int logPages)
{
    ConnectionState &state = *static_cast<ConnectionState *>(arg);
    const bool loop = QCoreApplication::instance() != nullptr;
    if (!loop || logPages >= kLogPagesNow) {
        if (copyLog(state) || !loop)
            return SQLITE_OK;
    }
    schedule(state, 0);
    return SQLITE_OK;
}

} // namespace

namespace detail {

void copyCommitsToFile(ConnectionState &state)
{
    // This takes the place of SQLite's own copying as the log grows; "PRAGMA wal_autocheckpoint"
    // would put that back in its place (tests do, to keep a log uncopied).
    sqlite3_wal_hook(state.db, &committed, &state);
}

void copyBeforeClose(ConnectionState &state)
{
    int noCheckpoint = 0;
    sqlite3_db_config(state.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, -1, &noCheckpoint);
    if (state.checkpointDue && !noCheckpoint && sqlite3_get_autocommit(state.db) != 0)
        copyLog(state);
    state.checkpointDue = false;
}

} // namespace detail

bool Connection::checkpoint()
{
    requireOpen(m_state);
    return copyLog(*m_state);
}

void Connection::giveBackLog()
{
    if (!m_state->db || sqlite3_get_autocommit(m_state->db) == 0)
        return;
    // It holds the other writers back meanwhile, as a transaction does: they are told so.
    m_state->writing = true;
    sqlite3_wal_checkpoint_v2(m_state->db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    m_state->writing = false;
}

void Connection::syncToDisk()
{
    sqlite3 *db = requireOpen(m_state);
    // In WAL mode the journal is the log: its commits are on disk once it is.
    sqlite3_file *log = nullptr;
    int rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc == SQLITE_OK && log && log->pMethods)
        rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK)
        throw Error(ErrorKind::Other,
                    QStringLiteral("No se puede asegurar en el disco la base de datos: ") +
                        describe(rc),
                    rc);
    if (syncObserver())
        syncObserver()(m_state->path);
}

void setSyncObserver(std::function<void(const QString &path)> observer)
{
    syncObserver() = std::move(observer);
}

} // namespace db
