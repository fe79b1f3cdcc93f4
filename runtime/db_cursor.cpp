/*
 * Cursor prepares a statement on an open connection's handle and binds its parameters, then next()
 * steps it one row at a time while text, isNull and integer read columns of the current row. The
 * statement is finalized if construction fails and otherwise in the destructor.
 */
#include "runtime/db_p.h"

namespace db {

using namespace detail;

Cursor::Cursor(const Connection &connection, const QString &sql, const QVariantList &params)
    : m_db(connection.handle())
{
    if (!m_db)
        throw Error(ErrorKind::NotOpen, QStringLiteral("La conexión no está abierta"));
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    // A constructor that throws never runs its destructor, so a failed statement is finalized here
    // before raising.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        raise(m_db, rc);
    }
    try {
        bind(m_db, m_stmt, params);
    } catch (...) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw;
    }
}

Cursor::~Cursor()
{
    sqlite3_finalize(m_stmt);
}

bool Cursor::next()
{
    // Stepping a finished statement would start it again.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Set before raising, so a later next() returns false instead of restarting the statement.
    m_done = true;
    if (rc != SQLITE_DONE)
        raise(m_db, rc);
    return false;
}

QByteArrayView Cursor::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // A NULL column yields an empty view rather than a null pointer.
    if (!p)
        return QByteArrayView("", 0);
    return QByteArrayView(p, sqlite3_column_bytes(m_stmt, column));
}

bool Cursor::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Cursor::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

} // namespace db
