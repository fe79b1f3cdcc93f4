/*
 * Moves values between Qt and SQLite and keeps each connection's prepared statements for reuse.
 * bind turns a QVariantList into positional parameters, and columnValue turns a column of the
 * current row back into a QVariant. Statement borrows a prepared statement from the connection's
 * cache, or prepares a new one, and hands it back reset when destroyed. fill runs a query through
 * a Statement and reads its column names, source tables, origin columns and rows. Engine failures
 * are thrown as Error through raise.
 */
#include "runtime/db_p.h"

namespace db::detail {

namespace {

// The number of statements kept per connection. A statement returned once the cache holds this
// many is finalized instead of kept.
constexpr qsizetype kCachedStatements = 64;

} // namespace

void bind(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        // SQLite numbers parameters from 1.
        const int n = i + 1;
        int rc = SQLITE_OK;
        // Null and invalid QVariants both bind SQL NULL.
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt, n);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt, n, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::UChar:
            case QMetaType::SChar:
                rc = sqlite3_bind_int64(stmt, n, v.toLongLong());
                break;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                // Unsigned values are stored as SQLite's signed 64-bit integer.
                rc = sqlite3_bind_int64(stmt, n, qint64(v.toULongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, n, v.toDouble());
                break;
            // Date-times are stored as text in the form dateTimeText gives. Plain dates are stored
            // in ISO form yyyy-MM-dd.
            case QMetaType::QDateTime: {
                const QByteArray t = dateTimeText(v.toDateTime()).toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes. The copy is needed because t is
                // destroyed at the end of this case.
                rc = sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: {
                const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
                rc = sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(stmt, n, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            // Every other type, QString included, binds as its UTF-8 text.
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        // The first parameter that fails stops the binding and throws. The destructor of the
        // owning Statement clears whatever was bound.
        if (rc != SQLITE_OK)
            raise(db, rc);
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    // The choice follows the stored value's type, not the column's declared type, so one column
    // can give different QVariant types from row to row.
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        // The length comes from sqlite3_column_bytes, so text containing a NUL is read whole.
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                              sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    // SQLITE_NULL gives an invalid QVariant.
    default:
        return QVariant();
    }
}

Statement::Statement(ConnectionState &state, const QString &sql) : state(state), sql(sql)
{
    // take removes the statement from the cache. Two Statements alive at once for the same text
    // therefore never share a handle: the second one prepares its own.
    stmt = state.statements.take(sql);
    if (stmt)
        return;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(state.db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_finalize accepts null, so this is harmless when preparing gave no statement.
        sqlite3_finalize(stmt);
        raise(state.db, rc);
    }
}

Statement::~Statement()
{
    // Resetting releases the statement's read of the database, and clearing drops old parameters,
    // before the statement is cached or finalized.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // One handle is kept per text. A second handle for the same text, or one that would go past
    // the cap, is finalized.
    if (stmt && state.statements.size() < kCachedStatements && !state.statements.contains(sql))
        state.statements.insert(sql, stmt);
    else
        sqlite3_finalize(stmt);
}

sqlite3 *requireOpen(const std::shared_ptr<ConnectionState> &state)
{
    // A connection that no longer exists and one that is closed both give NotOpen.
    if (!state || !state->db)
        throw Error(ErrorKind::NotOpen, QStringLiteral("La conexión no está abierta"));
    return state->db;
}

void fill(ConnectionState &state, const QString &sql, const QVariantList &params,
          QStringList &names, QStringList &tables, QStringList &origins, QList<QVariantList> &rows)
{
    sqlite3 *db = state.db;
    Statement s(state, sql);
    bind(db, s.stmt, params);
    // The columns are read after the first step: a kept statement is prepared again there when
    // the schema has changed since, and "*" may then stand for other columns.
    int rc = sqlite3_step(s.stmt);
    // When the first step fails, nothing has been cleared yet, so the output lists keep what they
    // held before.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(db, rc);
    const int columns = sqlite3_column_count(s.stmt);
    names.clear();
    tables.clear();
    origins.clear();
    rows.clear();
    for (int i = 0; i < columns; ++i) {
        names << QString::fromUtf8(sqlite3_column_name(s.stmt, i));
        // Both names are null for an expression column. They become empty strings here, which
        // Recordset::Delete skips.
        const char *table = sqlite3_column_table_name(s.stmt, i);
        const char *origin = sqlite3_column_origin_name(s.stmt, i);
        tables << (table ? QString::fromUtf8(table) : QString());
        origins << (origin ? QString::fromUtf8(origin) : QString());
    }
    // The loop starts from the row that the first step already produced.
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << columnValue(s.stmt, i);
        rows << std::move(row);
    }
    // An error partway through throws with the output lists holding the rows read so far.
    if (rc != SQLITE_DONE)
        raise(db, rc);
}

} // namespace db::detail
