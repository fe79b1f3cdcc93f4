#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The program's database layer over SQLite: one connection, client-side record sets and the
// error kinds callers react to.
namespace db {

enum class ErrorKind {
    MissingField, // a column the statement or the caller names does not exist
    Command,      // the statement cannot run: syntax, missing table
    Constraint,   // key, unique or other constraint refused the change
    NotOpen,      // no open connection
    Other
};

class Error : public std::exception
{
public:
    Error(ErrorKind kind, QString description, int engineCode = 0);

    ErrorKind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    int engineCode() const { return m_engineCode; }
    // The numbers the program's handlers were written against: 3265 for a missing field,
    // 0x80040E14 for a command error, 0x80004005 for a constraint.
    int number() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    ErrorKind m_kind;
    QString m_description;
    int m_engineCode;
    QByteArray m_what;
};

inline constexpr int kMissingFieldNumber = 3265;
inline constexpr int kCommandErrorNumber = int(0x80040E14);
inline constexpr int kConstraintNumber = int(0x80004005);

// Open modes, numbered as the settings store keeps them.
inline constexpr int kModeRead = 1;
inline constexpr int kModeReadWrite = 3;
inline constexpr int kModeShareDenyNone = 16;

// Why a file did not open, for callers that tell the user more than "it did not open".
enum class OpenFailure {
    None,
    Missing,
    NotDatabase,    // not SQLite at all: text, empty, another program's file
    Damaged,        // SQLite, but cut short or unreadable
    ReadOnlyFile,   // writing was asked of a file nobody may write
    ReadOnlyFolder, // writing was asked, but the journal cannot be kept next to the file
    Locked,         // another program holds the file
    OtherName,      // SQLite's log of the file lies beside another of its names, one this user
                    // cannot open it by
    Other
};

// A text matched as itself inside a LIKE pattern written with ESCAPE '\': its "%", "_" and "\"
// stand for nothing else.
QString likeLiteral(const QString &text);

// Values bound to statements: dates become ISO text, Booleans 0/1, null QVariant is NULL.
QString dateTimeText(const QDateTime &value);
QDateTime toDateTime(const QVariant &value);

// A new database file made by a script (the shipped database, test fixtures); false when the file
// exists already or the script fails, and then no file is left.
bool createDatabase(const QString &path, const QString &script, QString *reason = nullptr);

// Told the file of a connection each time its commits were made to survive a power cut; tests
// see that this comes before another copy of the data is removed. Empty: nobody is told.
void setSyncObserver(std::function<void(const QString &path)> observer);

class Recordset;
struct ConnectionState;

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens an existing file; never creates one. False (with a reason) for a missing, locked,
    // read-only (when writing is asked), truncated or foreign file. Nothing on disk changes then.
    // A read mode gives a connection that refuses writes and leaves the file's journal mode as
    // it is; any other mode reads and writes. The file is only ever read through SQLite, so other
    // connections of this process keep their locks on it.
    bool open(const QString &path, int mode = kModeShareDenyNone, QString *reason = nullptr,
              OpenFailure *failure = nullptr);
    void close();
    // Exchanges the files two connections have open: a file opened aside takes the place of the
    // one open until then only once it is open.
    void swap(Connection &other) noexcept { m_state.swap(other.m_state); }
    bool isOpen() const;
    QString path() const;
    int mode() const;

    // One statement with bound parameters; rows changed. Throws db::Error.
    int execute(const QString &sql, const QVariantList &params = {});
    // Runs a query into a client-side copy. Throws db::Error.
    Recordset query(const QString &sql, const QVariantList &params = {}) const;
    // First column of the first row, null when there is none.
    QVariant scalar(const QString &sql, const QVariantList &params = {}) const;
    qint64 lastInsertId() const;

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Runs several statements separated by ";" (schema scripts); no parameters.
    void executeScript(const QString &sql);

    // Copies the commits the write-ahead log holds into the file itself, so that the file alone
    // is a backup of them. It never waits for another connection: false while one of them reads
    // from the part of the log not yet copied, and a later call copies the rest. Every commit
    // has this done shortly after it, when the program is back in its event loop; callers need
    // not call it.
    bool checkpoint();
    // After a failure that undid a large transaction (a full disk): copies the log into the file
    // and cuts it to nothing, so that the log gives back the space the undone pages took.
    // Nothing when another connection reads or writes meanwhile and cannot be waited for.
    void giveBackLog();
    // Records in the database the name it is open under, and has the record in the file itself
    // at once: a program given another name of the same file (a hard link) then opens it under
    // this one while SQLite's log lies beside it. A failure leaves the name of before.
    void recordName();
    // Makes every commit so far survive a power cut: the log reaches the disk. Comes before the
    // program removes another copy of what those commits hold. Throws db::Error.
    void syncToDisk();

    // Marks the connection one of the program's own routines works through (a worker's). While
    // it holds the database's write lock, another connection of this program that finds the
    // database busy waits for it at most a frame, asking it to let the statement in, and is
    // refused with `refusal` (the routine's own message) where it cannot: never told that
    // another program holds the database. Until it closes.
    void setRoutine(const QString &refusal);
    // For a routine that writes in short transactions: true while another connection of this
    // program waits for the write lock. The routine commits what it has, then letWaitersIn().
    static bool othersWaiting();
    // Waits, a few milliseconds at most, until those that waited have had their turn.
    static void letWaitersIn();

    ::sqlite3 *handle() const;

private:
    std::shared_ptr<ConnectionState> m_state;
    friend class Recordset;
};

// Commits on commit(); rolls back when left without it.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Connection &m_connection;
    bool m_done = false;
};

// A static client-side copy of a query's rows, with a current position.
// Steps through a query's rows without copying them, for lists of very many rows. Text is read
// in place as UTF-8 and stays valid until the next step.
class Cursor
{
public:
    // Throws db::Error when the statement cannot run.
    Cursor(const Connection &connection, const QString &sql, const QVariantList &params = {});
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    // Moves to the next row; false after the last. Throws db::Error on a failed read.
    bool next();
    // Empty for NULL.
    QByteArrayView text(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;

private:
    ::sqlite3 *m_db = nullptr;
    ::sqlite3_stmt *m_stmt = nullptr;
    bool m_done = false;
};

class Recordset
{
public:
    Recordset() = default;

    int RecordCount() const { return int(m_rows.size()); }
    bool Bof() const { return m_rows.isEmpty() || m_pos < 0; }
    bool Eof() const { return m_rows.isEmpty() || m_pos >= m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void MoveFirst() { m_pos = 0; }
    void MoveNext();
    void MovePrevious();
    void MoveLast() { m_pos = int(m_rows.size()) - 1; }
    int position() const { return m_pos; }

    int fieldCount() const { return int(m_names.size()); }
    QString fieldName(int index) const { return m_names.value(index); }
    // Fields of the current row; throw MissingField for an unknown name or position.
    QVariant field(const QString &name) const;
    QVariant field(int index) const;
    QVariant operator[](const QString &name) const { return field(name); }
    bool isNull(const QString &name) const { return field(name).isNull(); }
    // Convenience: null reads as empty text / 0.
    QString text(const QString &name) const;
    qint64 integer(const QString &name) const;

    // Runs the query again on the same connection and moves to the first row.
    void Requery();
    // Deletes the current row from its table (matching it by the values read) and from the copy.
    void Delete();

    const QList<QVariantList> &rows() const { return m_rows; }

private:
    int indexOf(const QString &name) const;
    friend class Connection;

    std::weak_ptr<ConnectionState> m_connection;
    QString m_sql;
    QVariantList m_params;
    QStringList m_names;
    QStringList m_tables;  // table of origin per column, empty for expressions
    QStringList m_origins; // column of origin per column
    QList<QVariantList> m_rows;
    int m_pos = 0;
};

} // namespace db
