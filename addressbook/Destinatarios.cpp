/*
 * Turns a picker's chosen lines and a typed recipients line into contact numbers. Resolver expands
 * chosen lists and contacts by key in two queries, and SeleccionarDestinatarios and
 * ContactosElegidos reshape its result for display or for sending. Eleccion holds, per name, the
 * numbers the picker put into a line: poner fills it, seguir drops each name whose count of
 * entries an edit changes, and claves maps the line's entries back to numbers.
 */
#include "addressbook/Destinatarios.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace destinatarios {

namespace {

// A whole set of values travels as one bound JSON array, so that any number of them, with any
// quotes in them, reaches the statement intact.
QString jsonArray(const QJsonArray &values)
{
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

} // namespace

QString BuscarAlias(db::Connection &c, const QString &alias, bool *varios)
{
    if (varios)
        *varios = false;
    if (alias.trimmed().isEmpty())
        return {};
    const db::Recordset rs = c.query(
        QStringLiteral("select min(codigo), count(*) from Abonados where alias = ?"), {alias});
    // The aggregate always returns one row, and min(codigo) is the number only when the count is
    // 1.
    const int contactos = rs.RecordCount() > 0 ? rs.field(1).toInt() : 0;
    if (contactos > 1 && varios)
        *varios = true;
    return contactos == 1 ? rs.field(0).toString().trimmed() : QString();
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

QList<Contacto> Resolver(db::Connection &c, const QList<Destino> &elegidos)
{
    QList<Contacto> out;
    QJsonArray listas;
    QJsonArray contactos;
    for (const Destino &d : elegidos) {
        bool numero = false;
        const qint64 grupo = d.clave.toLongLong(&numero);
        // A list line whose key is not a number, or a contact line with an empty key, is left out.
        if (d.esLista() && numero)
            listas.append(grupo);
        else if (!d.esLista() && !d.clave.isEmpty())
            contactos.append(d.clave);
    }
    QJsonArray miembros;
    if (!listas.isEmpty()) {
        // The left join keeps members that have no contact row and gives them an empty number and
        // name; grouping by member lists each once, however many chosen lists hold it.
        const db::Recordset rs = c.query(
            QStringLiteral("select g.Abonado, a.Codigo, a.Alias from AboGrup g left join "
                           "Abonados a on a.Codigo = g.Abonado where g.Grupo in (select value "
                           "from json_each(?)) group by g.Abonado order by g.Abonado"),
            {jsonArray(listas)});
        out.reserve(rs.RecordCount());
        for (const QVariantList &row : rs.rows()) {
            // miembros collects the member numbers so that the next query skips contacts a chosen
            // list already reached.
            miembros.append(row.at(0).toString());
            out.append({row.at(1).toString(), row.at(2).toString()});
        }
    }
    if (!contactos.isEmpty()) {
        const db::Recordset rs = c.query(
            QStringLiteral("select Codigo, Alias from Abonados where Codigo in (select value "
                           "from json_each(?)) and Codigo not in (select value from "
                           "json_each(?)) order by Alias, Codigo"),
            {jsonArray(contactos), jsonArray(miembros)});
        out.reserve(out.size() + rs.RecordCount());
        for (const QVariantList &row : rs.rows())
            out.append({row.at(0).toString(), row.at(1).toString()});
    }
    return out;
}

QString SeleccionarDestinatarios(db::Connection &c, const QList<Destino> &elegidos)
{
    QStringList nombres;
    for (const Contacto &k : Resolver(c, elegidos))
        nombres << k.alias;
    return nombres.join(QLatin1Char(';'));
}

QList<Contacto> ContactosElegidos(db::Connection &c, const QList<Destino> &elegidos)
{
    QList<Contacto> out = Resolver(c, elegidos);
    // Drops members that have no contact row, then orders by number compared as text.
    out.removeIf([](const Contacto &k) { return k.codigo.isEmpty(); });
    std::sort(out.begin(), out.end(),
              [](const Contacto &a, const Contacto &b) { return a.codigo < b.codigo; });
    return out;
}

namespace {

// How many times each of these names is an entry of the line.
QHash<QString, qsizetype> veces(const QHash<QString, QStringList> &nombres,
                                const QStringList &entradas)
{
    QHash<QString, qsizetype> n;
    for (const QString &e : entradas) {
        if (nombres.contains(e))
            ++n[e];
    }
    return n;
}

} // namespace

void Eleccion::poner(const QList<Contacto> &contactos)
{
    vaciar();
    QStringList nombres;
    nombres.reserve(contactos.size());
    for (const Contacto &k : contactos) {
        m_numeros[k.alias].append(k.codigo);
        nombres << k.alias;
    }
    m_linea = nombres.join(QLatin1Char(';'));
    // A name with a ";" in it is no entry of the line: it cannot be told from typed text.
    const QHash<QString, qsizetype> n = veces(m_numeros, m_linea.split(QLatin1Char(';')));
    // Contacts Ana (001), Ana (002) and "Luis;X" (003) give the line "Ana;Ana;Luis;X". Ana counts
    // 2 entries for 2 numbers and stays; "Luis;X" counts 0 entries for 1 number and is erased.
    for (auto it = m_numeros.begin(); it != m_numeros.end();) {
        if (n.value(it.key()) != it->size())
            it = m_numeros.erase(it);
        else
            ++it;
    }
}

void Eleccion::vaciar()
{
    m_numeros.clear();
    m_linea.clear();
}

void Eleccion::seguir(const QString &linea)
{
    // With no choices left there is nothing to drop, and an unchanged line drops nothing.
    if (m_numeros.isEmpty() || linea == m_linea) {
        m_linea = linea;
        return;
    }
    // The entries outside the span that changed are the same entries as before.
    const qsizetype corto = qMin(linea.size(), m_linea.size());
    qsizetype inicio = 0;
    while (inicio < corto && linea.at(inicio) == m_linea.at(inicio))
        ++inicio;
    qsizetype fin = 0; // characters alike at the end, after the alike start
    // The end match is capped at corto - inicio, so it never overlaps the alike start in the
    // shorter line.
    while (fin < corto - inicio &&
           linea.at(linea.size() - 1 - fin) == m_linea.at(m_linea.size() - 1 - fin))
        ++fin;
    // Out to whole entries: back to just after a ";", on to the next ";" or the end.
    const qsizetype desde = inicio == 0 ? 0 : m_linea.lastIndexOf(QLatin1Char(';'), inicio - 1) + 1;
    auto hasta = [fin](const QString &t) {
        const qsizetype i = t.indexOf(QLatin1Char(';'), t.size() - fin);
        return i < 0 ? t.size() : i;
    };
    // Editing "Ana;Luis" to "Ana;Lui" gives inicio 7, fin 0 and desde 4. antes is "Luis" and ahora
    // is "Lui", so Luis loses its choice while Ana keeps its numbers.
    const QString antes = m_linea.mid(desde, hasta(m_linea) - desde);
    const QString ahora = linea.mid(desde, hasta(linea) - desde);
    QHash<QString, qsizetype> cambio;
    for (const QString &e : antes.split(QLatin1Char(';')))
        --cambio[e];
    for (const QString &e : ahora.split(QLatin1Char(';')))
        ++cambio[e];
    m_linea = linea;
    // Only a net change counts: retyping an entry as it was leaves its count, and so its numbers,
    // unchanged.
    for (auto it = cambio.cbegin(); it != cambio.cend(); ++it) {
        if (it.value() != 0)
            m_numeros.remove(it.key());
    }
}

QStringList Eleccion::claves(const QStringList &entradas) const
{
    QStringList out;
    out.reserve(entradas.size());
    const QHash<QString, qsizetype> n = veces(m_numeros, entradas);
    QHash<QString, qsizetype> usados;
    for (const QString &e : entradas) {
        const auto it = m_numeros.constFind(e);
        // With numbers [001, 002] for Ana, the entries "Ana;Bea;Ana" give 001, empty, 002; a third
        // Ana would leave every Ana entry empty.
        if (it == m_numeros.cend() || n.value(e) != it->size())
            out << QString();
        else
            out << it->at(usados[e]++);
    }
    return out;
}

} // namespace destinatarios
