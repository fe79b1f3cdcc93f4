#pragma once

#include <QString>

#include <sys/types.h>

namespace runtime {

// Keeps a database to one program at a time: an advisory lock on the database file itself,
// taken without waiting and held for as long as the object lives. The system drops it when the
// process ends, however it ends, so a killed program never leaves the database locked.
//
// It is an open-file-description lock on one byte far past SQLite's own lock bytes, so it is
// one lock whatever name, link or folder reaches the file, and anyone who may write the
// database may take it: there is no file of its own whose owner or permissions could shut a
// user out. Closing any descriptor of a file drops the process's classic POSIX locks on it,
// SQLite's included, so the descriptor that holds this lock is closed only when the object
// goes: after the database has been closed by SQLite.
class DatabaseLock
{
public:
    enum class State {
        Held,          // this object holds it
        HeldElsewhere, // another program (or another lock of this one) holds it
        Unavailable,   // no such file, or this user may not write it: nothing to hold
        Unsupported    // the file system refuses locks there
    };

    explicit DatabaseLock(const QString &databasePath);
    ~DatabaseLock(); // releases it
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::Held; }
    // Why the lock is not held, for the user and the log.
    const QString &error() const { return m_error; }
    // Whether this is the lock of that database file, whatever name or link reaches it.
    bool guards(const QString &databasePath) const;

    // Whether a lock (another program's, or another object's of this one) holds the database
    // now. It only looks, through a descriptor it closes again: never call it on a file this
    // process has open in SQLite.
    static bool heldElsewhere(const QString &databasePath);
    // Whether two paths reach one file (the same device and inode), whatever names or links
    // they go through; false when either cannot be looked at.
    static bool sameFile(const QString &a, const QString &b);

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
    QString m_error;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_known = false; // m_device and m_inode name the file
};

} // namespace runtime
