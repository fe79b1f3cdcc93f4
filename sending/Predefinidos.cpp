/*
 * Reads and changes the predefined texts table; both readers run "select *" and take the number
 * and text by column position. Cambiar and Eliminar act only when the stored text still equals
 * what the caller read, so a row changed or deleted in the meantime makes them return false
 * instead of being overwritten.
 */
#include "sending/Predefinidos.h"

namespace predefinidos {

QList<Texto> Leer(const db::Connection &c)
{
    QList<Texto> textos;
    const db::Recordset rs = c.query(QStringLiteral("select * from MenPro order by Mensaje"));
    for (const QVariantList &row : rs.rows())
        textos.append({row.value(0).toLongLong(), row.value(1).toString()});
    return textos;
}

QStringList Textos(const db::Connection &c)
{
    QStringList textos;
    const db::Recordset rs = c.query(QStringLiteral("select * from MenPro"));
    for (const QVariantList &row : rs.rows())
        textos.append(row.value(1).toString());
    return textos;
}

void Agregar(db::Connection &c, const QString &texto)
{
    // Max is null on an empty table, so the first text gets 0; with texts 0 and 3 stored, the next
    // gets 4.
    const QVariant siguiente = c.scalar(QStringLiteral("Select Max(Mensaje)+1 From MenPro"));
    c.execute(QStringLiteral("Insert into menpro (Mensaje, Texto) values (?,?)"),
              {siguiente.isNull() ? qint64(0) : siguiente.toLongLong(), texto});
}

bool Cambiar(db::Connection &c, qint64 mensaje, const QString &antes, const QString &texto)
{
    // The stored text is compared as it is, case included: the row the user saw or none.
    return c.execute(QStringLiteral("Update menpro Set texto = ? where mensaje = ? and "
                                    "coalesce(texto, '') = ? collate binary"),
                     {texto, mensaje, antes}) > 0;
}

// A null Texto matches an empty `antes` through coalesce; false when no row matched by both number
// and text.
bool Eliminar(db::Connection &c, qint64 mensaje, const QString &antes)
{
    return c.execute(QStringLiteral("delete from MenPro where Mensaje = ? and "
                                    "coalesce(Texto, '') = ? collate binary"),
                     {mensaje, antes}) > 0;
}

} // namespace predefinidos
