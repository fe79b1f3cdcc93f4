/*
 * Turns SQLite result codes into db::Error values that carry a kind callers test, a Spanish text
 * for the user and the engine code, and implements Connection's statement, query, transaction and
 * script methods over a shared ConnectionState. execute and scalar each require an open handle,
 * prepare a Statement, bind the parameters and step it. Every failure goes through raise, which
 * prefers the refusal text of the program's own routine when SQLite reports busy or locked. close
 * tears the state down under its closing mutex and then replaces it with a fresh one, so a
 * Recordset's weak reference to the old state cannot reach a newly opened file. Transaction pairs
 * beginTransaction with a rollback in its destructor unless commit ran.
 */
#include "runtime/db.h"

#include "runtime/db_p.h"

namespace db {

namespace detail {

// The kind comes from the primary code, the low byte of an extended code. For example, an extended
// unique-constraint code of 2067 gives 2067 & 0xFF = 19, SQLITE_CONSTRAINT, so the result is
// Constraint whatever the message says.
ErrorKind classify(int code, const QString &message)
{
    const int primary = code & 0xFF;
    if (primary == SQLITE_CONSTRAINT)
        return ErrorKind::Constraint;
    // SQLite's missing-column messages are checked before the SQLITE_ERROR test, so they yield
    // MissingField (3265) rather than Command.
    if (message.contains(QLatin1String("no such column")) ||
        message.contains(QLatin1String("has no column named")))
        return ErrorKind::MissingField;
    if (primary == SQLITE_ERROR)
        return ErrorKind::Command;
    return ErrorKind::Other;
}

namespace {

// The name after "<prefix>" in SQLite's message, if it has it.
QString nameAfter(const QString &message, QLatin1String prefix)
{
    // Returns the first space-separated word after the prefix. "no such column: price" gives
    // "price", and "table t has no column named qty" gives "qty".
    const qsizetype at = message.indexOf(prefix);
    return at < 0 ? QString() : message.mid(at + prefix.size()).section(QLatin1Char(' '), 0, 0);
}

} // namespace

QString describe(int extended, const QString &message)
{
    // Extended codes are tried first, for the cases that have their own wording. Every other code
    // falls to its primary code's wording, and a code neither switch knows ends with its number in
    // the text.
    switch (extended) {
    case SQLITE_CONSTRAINT_TRIGGER:
        // A trigger's own text (RAISE), written by whoever made the trigger: not SQLite's.
        if (!message.isEmpty())
            return message;
        // An empty trigger text falls through to the primary switch, which gives the general
        // constraint wording.
        break;
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return QStringLiteral("Ya existe un registro con ese valor");
    case SQLITE_CONSTRAINT_NOTNULL:
        return QStringLiteral("Falta un valor obligatorio");
    default:
        break;
    }
    switch (extended & 0xFF) {
    case SQLITE_ERROR: {
        QString name = nameAfter(message, QLatin1String("no such column: "));
        if (name.isEmpty())
            name = nameAfter(message, QLatin1String("has no column named "));
        if (!name.isEmpty())
            return QStringLiteral("Falta el campo '%1' en la base de datos").arg(name);
        name = nameAfter(message, QLatin1String("no such table: "));
        if (!name.isEmpty())
            return QStringLiteral("Falta la tabla '%1' en la base de datos").arg(name);
        // Any other SQLITE_ERROR, such as a syntax error, gets this general wording.
        return QStringLiteral("La instrucción no se puede ejecutar en esta base de datos");
    }
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("No hay permiso para acceder a la base de datos");
    case SQLITE_ABORT:
    case SQLITE_INTERRUPT:
        return QStringLiteral("La operación con la base de datos se ha interrumpido");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
        return QStringLiteral("La base de datos está ocupada por otro programa; inténtelo de "
                              "nuevo más tarde");
    case SQLITE_NOMEM:
        return QStringLiteral("No hay memoria suficiente para trabajar con la base de datos");
    case SQLITE_READONLY:
        return QStringLiteral("Este usuario no puede escribir en la base de datos (el fichero o "
                              "su carpeta son de solo lectura)");
    case SQLITE_IOERR:
        return QStringLiteral("Error del disco al leer o escribir la base de datos");
    case SQLITE_CORRUPT:
        return QStringLiteral("El fichero de base de datos está dañado");
    case SQLITE_NOTADB:
        return QStringLiteral("El fichero no es una base de datos");
    case SQLITE_FULL:
        return QStringLiteral("El disco de la base de datos está lleno");
    case SQLITE_CANTOPEN:
        return QStringLiteral("No se puede abrir el fichero de base de datos o los que la "
                              "acompañan en su carpeta");
    case SQLITE_SCHEMA:
        return QStringLiteral("La estructura de la base de datos ha cambiado; inténtelo de nuevo");
    case SQLITE_TOOBIG:
        return QStringLiteral("Un valor es demasiado grande para la base de datos");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("Un valor no cumple las reglas de la tabla");
    case SQLITE_MISMATCH:
        return QStringLiteral("Un valor no es del tipo que la tabla espera");
    case SQLITE_NOLFS:
        return QStringLiteral("El sistema no admite una base de datos de ese tamaño");
    case SQLITE_RANGE:
        return QStringLiteral("Falta un valor para la instrucción");
    default:
        break;
    }
    return QStringLiteral("Error de la base de datos (código %1)").arg(extended);
}

[[noreturn]] void raise(sqlite3 *db, int code)
{
    // Which kind callers react to is read from SQLite's own text; the user reads ours.
    const QString message =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    // The handle's extended code is used only when its primary part matches the code raised;
    // otherwise it belongs to an earlier call. For example, code 5 (busy) with a handle extended
    // code of 517 gives 517 & 0xFF = 5, so 517 is described, and it falls through to the busy
    // wording.
    const int extended = db && (sqlite3_extended_errcode(db) & 0xFF) == (code & 0xFF)
                             ? sqlite3_extended_errcode(db)
                             : code;
    // When one of the program's routines holds the lock, its own refusal text is thrown as Other,
    // so the user is not told that another program holds the database.
    if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED) {
        const QString own = ownBusyCause();
        if (!own.isEmpty())
            throw Error(ErrorKind::Other, own, code);
    }
    throw Error(classify(code, message), describe(extended, message), code);
}

} // namespace detail

using namespace detail;

// m_what keeps the UTF-8 bytes, so the pointer what() returns stays valid as long as the Error
// does.
Error::Error(ErrorKind kind, QString description, int engineCode)
    : m_kind(kind), m_description(std::move(description)), m_engineCode(engineCode),
      m_what(m_description.toUtf8())
{}

int Error::number() const
{
    switch (m_kind) {
    case ErrorKind::MissingField:
        return kMissingFieldNumber;
    case ErrorKind::Command:
        return kCommandErrorNumber;
    case ErrorKind::Constraint:
        return kConstraintNumber;
    case ErrorKind::NotOpen:
        return 3704; // operation not allowed when the object is closed
    case ErrorKind::Other:
        break;
    }
    // Other kinds report the engine code, or -1 when there is none (0).
    return m_engineCode ? m_engineCode : -1;
}

QString dateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime toDateTime(const QVariant &value)
{
    // Text is tried in the stored format, then as ISO date-time, then as a date alone at midnight
    // from its first ten characters. Empty or unparsable text gives an invalid QDateTime.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

Connection::Connection() : m_state(std::make_shared<ConnectionState>()) {}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (m_state && m_state->db) {
        // The routine registration is dropped first, so that other connections stop treating this
        // state as a holder of the write lock. Prepared statements are finalized before
        // sqlite3_close_v2, so the handle is closed here rather than deferred.
        forgetRoutine(*m_state);
        const std::lock_guard lock(m_state->closing);
        copyBeforeClose(*m_state);
        m_state->finalizeStatements();
        sqlite3_close_v2(m_state->db);
        m_state->db = nullptr;
        olvidarAbierto(m_state->path);
    }
    // Record sets still holding the old state must not reach a new file through it.
    m_state = std::make_shared<ConnectionState>();
}

bool Connection::isOpen() const
{
    return m_state->db != nullptr;
}

QString Connection::path() const
{
    return m_state->path;
}

int Connection::mode() const
{
    return m_state->mode;
}

sqlite3 *Connection::handle() const
{
    return m_state->db;
}

int Connection::execute(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = requireOpen(m_state);
    Statement s(*m_state, sql);
    bind(db, s.stmt, params);
    int rc;
    // Returned rows are stepped over and discarded; only SQLITE_DONE counts as success, and
    // sqlite3_changes then gives the rows the statement changed.
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raise(db, rc);
    return sqlite3_changes(db);
}

Recordset Connection::query(const QString &sql, const QVariantList &params) const
{
    Recordset rs;
    rs.m_connection = m_state;
    rs.m_sql = sql;
    // The SQL and parameters are kept so Requery can run them again on the same state.
    rs.m_params = params;
    requireOpen(m_state);
    fill(*m_state, sql, params, rs.m_names, rs.m_tables, rs.m_origins, rs.m_rows);
    rs.m_pos = 0;
    return rs;
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params) const
{
    sqlite3 *db = requireOpen(m_state);
    Statement s(*m_state, sql);
    bind(db, s.stmt, params);
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_ROW)
        return sqlite3_column_count(s.stmt) > 0 ? columnValue(s.stmt, 0) : QVariant();
    if (rc != SQLITE_DONE)
        raise(db, rc);
    return {};
}

qint64 Connection::lastInsertId() const
{
    // 0 while closed.
    return m_state->db ? sqlite3_last_insert_rowid(m_state->db) : 0;
}

void Connection::beginTransaction()
{
    // BEGIN IMMEDIATE takes the write lock at once, so any busy wait happens here. writing then
    // marks this state for the lookup that finds which routine holds the lock.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
    m_state->writing = true;
}

void Connection::commit()
{
    execute(QStringLiteral("COMMIT"));
    // writing follows whether SQLite still has a transaction open after the COMMIT.
    m_state->writing = inTransaction();
}

void Connection::rollback()
{
    // ROLLBACK runs only when a transaction is open, so a call after SQLite has already ended it
    // does not throw.
    if (inTransaction())
        execute(QStringLiteral("ROLLBACK"));
    m_state->writing = inTransaction();
}

bool Connection::inTransaction() const
{
    return m_state->db && sqlite3_get_autocommit(m_state->db) == 0;
}

void Connection::executeScript(const QString &sql)
{
    sqlite3 *db = requireOpen(m_state);
    char *err = nullptr;
    // sqlite3_exec stops at the first failing statement; the statements before it have already
    // run.
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        if ((rc & 0xFF) == SQLITE_BUSY) {
            const QString own = ownBusyCause();
            if (!own.isEmpty())
                throw Error(ErrorKind::Other, own, rc);
        }
        // The extended code is read straight from the handle for the Spanish text, while the kind
        // comes from the returned code and SQLite's message.
        throw Error(classify(rc, message), describe(sqlite3_extended_errcode(db), message), rc);
    }
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    m_connection.beginTransaction();
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            // Any error from the rollback is swallowed, so the destructor never throws.
            m_connection.rollback();
        } catch (const Error &) {
            // The connection is gone; there is nothing left to undo.
        }
    }
}

void Transaction::commit()
{
    m_connection.commit();
    // m_done is set only after the commit succeeds, so a failed commit still leaves the destructor
    // to roll back.
    m_done = true;
}

} // namespace db
