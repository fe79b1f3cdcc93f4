#pragma once

#include <QString>

namespace runtime {

// Keeps a database to one program at a time: an advisory lock on a file beside it,
// "<database>-bloqueo", taken without waiting and held for as long as the object lives. The
// system drops it when the process ends, however it ends, so a killed program never leaves the
// database locked.
//
// The lock is an open-file-description lock on its own file, never on the database: SQLite
// keeps process-wide POSIX locks on the database, which closing any other descriptor of it
// would drop, and a lock of this kind is neither dropped by SQLite closing its descriptors nor
// shared with another descriptor of this same process. Network folders carry it to the
// server as they carry SQLite's own locks.
class DatabaseLock
{
public:
    enum class State {
        Held,          // this object holds it
        HeldElsewhere, // another program (or another lock of this one) holds it
        Unavailable    // nothing to lock (no such database) or the system cannot lock there
    };

    explicit DatabaseLock(const QString &databasePath);
    ~DatabaseLock(); // releases it; the lock file stays, for the next program to lock
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::Held; }
    // Why the lock is Unavailable, for the log.
    const QString &error() const { return m_error; }
    const QString &lockPath() const { return m_lockPath; }
    // Whether this is the lock of that database, however the path names it.
    bool guards(const QString &databasePath) const;
    // Releases the lock and removes its file when this object made it: a database that turned
    // out unusable keeps its folder as it was.
    void discard();

    // Empty when the database does not exist.
    static QString lockPathFor(const QString &databasePath);
    // Whether a lock (another program's, or another object's of this one) holds the database
    // now. It only looks: a program taking the lock at this moment is not put off, and nothing
    // is made beside the database.
    static bool heldElsewhere(const QString &databasePath);

private:
    void release();

    int m_fd = -1;
    State m_state = State::Unavailable;
    QString m_lockPath;
    QString m_error;
    bool m_created = false;
};

} // namespace runtime
