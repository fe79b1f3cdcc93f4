#pragma once

// What the files of the database layer share and nothing else reaches: a connection's state,
// the statement cache, and the engine's errors as ours.

#include "runtime/db.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>

#include <sqlite3.h>

namespace db {

struct ConnectionState : std::enable_shared_from_this<ConnectionState>
{
    ::sqlite3 *db = nullptr;
    QString path;
    int mode = kModeShareDenyNone;
    // A checkpoint waits in the main thread's event loop: commits made meanwhile go with it.
    // Whatever thread commits sets it; the main thread clears it.
    std::atomic<bool> checkpointDue = false;
    // Held by the main thread while it copies the log of a connection that may belong to
    // another thread, and by close(), so that the handle is not closed under the copy.
    std::mutex closing;
    // Prepared statements kept for the next run of the same text: the program runs the same
    // few statements over and over.
    QHash<QString, sqlite3_stmt *> statements;
    // Set on a connection one of the program's own routines works through: what another
    // connection of the program is told when it finds the database busy under it. Written and
    // read under the routines' registry mutex.
    QString routine;
    // Whether it holds the database's write lock (a transaction begun); read from other threads.
    std::atomic<bool> writing = false;

    void finalizeStatements()
    {
        for (sqlite3_stmt *stmt : std::as_const(statements))
            sqlite3_finalize(stmt);
        statements.clear();
    }
};

namespace detail {

ErrorKind classify(int code, const QString &message);
// What an engine's failure means, in the program's language: SQLite's own texts are English.
// `extended` is its extended result code where known; `message` what SQLite said, for the name
// of a missing column or table.
QString describe(int extended, const QString &message = {});
// The engine's last error on a connection (or, without one, the code's text) as an Error.
[[noreturn]] void raise(sqlite3 *db, int code);

// Registers the collation and functions on a fresh connection; SQLite's code of the first that
// fails.
int configure(sqlite3 *handle);

// How a connection waits for a database another connection writes: briefly, and with a word to
// the holder, when the holder is a routine of this program; otherwise as SQLite's own timeout.
void waitWhenBusy(ConnectionState &state);
// A connection that closes is no routine any more.
void forgetRoutine(ConnectionState &state);
// Why a statement found the database busy, when it is this program's own routine: its text, taken
// once; empty otherwise.
QString ownBusyCause();

// Has every commit of a connection copied into its file shortly after it is made.
void copyCommitsToFile(ConnectionState &state);
// A connection about to close copies what its commits left in the log: the last connection to
// the file does that anyway, but not one closing while another keeps the file open.
void copyBeforeClose(ConnectionState &state);

// The name to open a database file by: the one given, unless the file records another name of
// it with SQLite's log beside it while none lies beside the one given; then that one, or, where
// this user could not write through it, a refusal that says which name to use.
struct NombreDeTrabajo
{
    QString file;
    QString refusal;
};
NombreDeTrabajo nombreDeTrabajo(const QString &file, bool writing);
// Records in the database the name its connection has it open under.
void anotarNombre(sqlite3 *handle, const QString &file);
// The files this process has open, so that every connection of it takes one name.
void registrarAbierto(const QString &file);
void olvidarAbierto(const QString &file);

void bind(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params);
QVariant columnValue(sqlite3_stmt *stmt, int i);

// A statement taken from the connection's cache (or prepared), given back reset when done.
struct Statement
{
    Statement(ConnectionState &state, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    ConnectionState &state;
    QString sql;
    sqlite3_stmt *stmt = nullptr;
};

sqlite3 *requireOpen(const std::shared_ptr<ConnectionState> &state);
// Runs a query and reads every row of it, with the names and origins of its columns.
void fill(ConnectionState &state, const QString &sql, const QVariantList &params,
          QStringList &names, QStringList &tables, QStringList &origins, QList<QVariantList> &rows);

} // namespace detail
} // namespace db
