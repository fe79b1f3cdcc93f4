/*
 * Keeps a query's rows in memory, moves a cursor over them, reads fields of the current row by
 * column name or index, runs the query again, and deletes the current row from its table. m_pos
 * runs from -1, before the first row, to m_rows.size(), past the last. field and Delete refuse to
 * act when Bof() or Eof() holds. Requery and Delete reach the database through m_connection, so
 * both throw NotOpen once the connection is gone or closed.
 */
#include "runtime/db_p.h"

namespace db {

using namespace detail;

void Recordset::MoveNext()
{
    // Stops at m_rows.size(), one past the last row, where later calls leave it.
    if (m_pos < m_rows.size())
        ++m_pos;
}

void Recordset::MovePrevious()
{
    // Stops at -1, before the first row.
    if (m_pos >= 0)
        --m_pos;
}

int Recordset::indexOf(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i) {
        // The match ignores case and the first one wins: with columns "Id" and "ID", both "id" and
        // "ID" give 0.
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Recordset::field(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw Error(ErrorKind::MissingField,
                    QStringLiteral("No se encontró el elemento en la colección: ") + name);
    return field(i);
}

QVariant Recordset::field(int index) const
{
    if (index < 0 || index >= m_names.size())
        throw Error(ErrorKind::MissingField,
                    QStringLiteral("No se encontró el elemento en la colección: %1").arg(index));
    // This is checked after the index, so a bad name or index reports a missing field even when
    // there is no current row.
    if (Bof() || Eof())
        throw Error(ErrorKind::Other,
                    QStringLiteral("BOF o EOF es True, o el registro actual se eliminó"));
    return m_rows.at(m_pos).at(index);
}

QString Recordset::text(const QString &name) const
{
    const QVariant v = field(name);
    return v.isNull() ? QString() : v.toString();
}

qint64 Recordset::integer(const QString &name) const
{
    const QVariant v = field(name);
    return v.isNull() ? 0 : v.toLongLong();
}

void Recordset::Requery()
{
    auto state = m_connection.lock();
    requireOpen(state);
    fill(*state, m_sql, m_params, m_names, m_tables, m_origins, m_rows);
    // On an empty result, position 0 equals m_rows.size(), so it is already past the end.
    m_pos = 0;
}

void Recordset::Delete()
{
    if (Bof() || Eof())
        throw Error(ErrorKind::Other,
                    QStringLiteral("BOF o EOF es True, o el registro actual se eliminó"));
    auto state = m_connection.lock();
    sqlite3 *db = requireOpen(state);
    QString table;
    QStringList conditions;
    QVariantList values;
    // Each column read straight from a table column becomes a condition. Expression columns have
    // no table and are skipped. All other columns must come from one table.
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_tables.at(i).isEmpty())
            continue;
        if (table.isEmpty())
            table = m_tables.at(i);
        else if (table != m_tables.at(i))
            throw Error(ErrorKind::Command,
                        QStringLiteral("No se puede eliminar una fila de varias tablas"));
        // IS rather than =, so a NULL value matches a NULL column. For example, columns Id and
        // Nombre of table t give "Id" IS ? AND "Nombre" IS ?.
        conditions << QLatin1Char('"') + m_origins.at(i) + QStringLiteral("\" IS ?");
        values << m_rows.at(m_pos).at(i);
    }
    if (table.isEmpty())
        throw Error(ErrorKind::Command, QStringLiteral("La fila no pertenece a ninguna tabla"));
    // The subquery picks a single rowid whose values match. When several rows hold the same
    // values, only one of them is deleted.
    const QString sql = QStringLiteral("DELETE FROM \"%1\" WHERE rowid = (SELECT rowid FROM \"%1\" "
                                       "WHERE %2 LIMIT 1)")
                            .arg(table, conditions.join(QStringLiteral(" AND ")));
    Statement s(*state, sql);
    bind(db, s.stmt, values);
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_DONE)
        raise(db, rc);
    // The row leaves the memory copy only after the engine answers SQLITE_DONE. On failure, raise
    // throws and the rows stay as they were.
    m_rows.removeAt(m_pos);
    // As with a client cursor, MoveNext after a delete reaches the row that followed it.
    --m_pos;
}

} // namespace db
