#include "addressbook/Destinatarios.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace destinatarios {

namespace {

// A whole set of names travels as one bound JSON array, so that any number of them, with any
// quotes in them, reaches the statement intact.
QString jsonArray(const QStringList &values)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// The names of the chosen lines of one kind, skipping a line whose name repeats the line just
// before it.
QStringList nombres(const QList<Destino> &elegidos, bool listas)
{
    QStringList out;
    QString anterior;
    for (const Destino &d : elegidos) {
        if (d.nombre == anterior)
            continue;
        anterior = d.nombre;
        if (d.esLista() == listas)
            out << d.nombre;
    }
    return out;
}

void quitarSeparadorInicial(QString &r)
{
    if (r.startsWith(QLatin1Char(';')))
        r.remove(0, 1);
}

} // namespace

QString BuscarAlias(db::Connection &c, const QString &alias)
{
    if (alias.trimmed().isEmpty())
        return {};
    const QVariant v =
        c.scalar(QStringLiteral("Select codigo from Abonados where alias = ?"), {alias});
    return v.isNull() ? QString() : v.toString().trimmed();
}

QString ListaAlias(db::Connection &c)
{
    const db::Recordset rs =
        c.query(QStringLiteral("Select Alias, Codigo from abonados order by alias"));
    QStringList nombres;
    nombres.reserve(rs.RecordCount());
    for (const QVariantList &row : rs.rows())
        nombres << row.at(0).toString();
    return nombres.join(QLatin1Char(';'));
}

QString SeleccionarDestinatarios(db::Connection &c, const QList<Destino> &elegidos)
{
    QString r;
    if (elegidos.isEmpty())
        return r;

    QStringList excluidos;
    const QStringList listas = nombres(elegidos, true);
    if (!listas.isEmpty()) {
        const db::Recordset rs = c.query(
            QStringLiteral("SELECT AboGrup.Abonado, (Select alias from abonados where "
                           "Abonados.codigo = AboGrup.Abonado) as alias FROM Grupos inner JOIN "
                           "AboGrup ON Grupos.Grupo = AboGrup.Grupo WHERE Grupos.Nombre IN "
                           "(select value from json_each(?)) group by AboGrup.Abonado"),
            {jsonArray(listas)});
        for (const QVariantList &row : rs.rows()) {
            r += QLatin1Char(';') + row.at(1).toString();
            excluidos << row.at(0).toString();
        }
        quitarSeparadorInicial(r);
    }

    const QStringList contactos = nombres(elegidos, false);
    if (!contactos.isEmpty()) {
        const db::Recordset rs = c.query(
            QStringLiteral("select alias from abonados where alias IN (select value from "
                           "json_each(?)) and codigo NOT IN (select value from json_each(?)) "
                           "group by alias"),
            {jsonArray(contactos), jsonArray(excluidos)});
        for (const QVariantList &row : rs.rows())
            r += QLatin1Char(';') + row.at(0).toString();
        quitarSeparadorInicial(r);
    }
    return r;
}

QList<Contacto> ContactosElegidos(db::Connection &c, const QList<Destino> &elegidos)
{
    QList<Contacto> out;
    if (elegidos.isEmpty())
        return out;
    // A list member missing from the book counts as an empty name, as it does in the names.
    const db::Recordset rs = c.query(
        QStringLiteral("with nombres(alias) as (select ifnull((select alias from abonados where "
                       "Abonados.codigo = AboGrup.Abonado), '') FROM Grupos inner JOIN AboGrup "
                       "ON Grupos.Grupo = AboGrup.Grupo WHERE Grupos.Nombre IN (select value "
                       "from json_each(?)) union select alias from abonados where alias IN "
                       "(select value from json_each(?))) select Codigo, Alias from Abonados "
                       "where Alias in (select alias from nombres) order by Codigo"),
        {jsonArray(nombres(elegidos, true)), jsonArray(nombres(elegidos, false))});
    out.reserve(rs.RecordCount());
    for (const QVariantList &row : rs.rows())
        out.append({row.at(0).toString(), row.at(1).toString()});
    return out;
}

} // namespace destinatarios
