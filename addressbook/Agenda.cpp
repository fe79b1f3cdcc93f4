/*
 * Provides the address book's data access: contacts in Abonados, lists in Grupos and memberships
 * in AboGrup, together with checks and messages for mobile numbers. Every function works on the
 * connection the caller passes in. Functions that change several tables do so inside a
 * db::Transaction and commit only after their last statement succeeds. Reading functions either
 * return collections or stream rows to a callback.
 */
#include "addressbook/Agenda.h"

#include "sending/Numeros.h"

namespace agenda {

namespace {

// Line separator used to join the parts of the number messages.
const QString kCRLF = QStringLiteral("\r\n");
// "00", a country code and the shortest numbers the book was made for.
constexpr qsizetype kLargoMinimo = 11;

// Runs inside the caller's transaction. It replaces a contact's memberships by deleting all of its
// AboGrup rows and inserting one row for each group in listas; an empty list leaves the contact in
// no list.
void reescribirListas(db::Connection &c, const QString &codigo, const QList<qint64> &listas)
{
    c.execute(QStringLiteral("Delete from AboGrup where Abonado = ?"), {codigo});
    for (qint64 grupo : listas)
        c.execute(QStringLiteral("Insert into AboGrup (Abonado,Grupo) Values (?,?)"),
                  {codigo, grupo});
}

} // namespace

// The checks run in a fixed order. A non-numeric or badly shaped value fails first. Next, the
// trimmed text must start with "00" and the country code must be accepted. Last, the destination
// must be valid with at least 11 characters. For example, " 34629000000" fails as
// CodigoInternacional for lacking "00", whatever leerDestino makes of it.
FalloNumero ComprobarNumero(const QString &numero)
{
    // A contact's number is a destination: the book takes only what a message can be sent to,
    // typed in international form; blanks around it are no part of it.
    const Numeros::Destino destino = Numeros::leerDestino(numero);
    if (destino.fallo == Numeros::Fallo::NoNumerico || destino.fallo == Numeros::Fallo::Forma)
        return FalloNumero::NoNumerico;
    if (!numero.trimmed().startsWith(QLatin1String("00")) ||
        destino.fallo == Numeros::Fallo::CodigoPais)
        return FalloNumero::CodigoInternacional;
    if (!destino.valido() || destino.numero.size() < kLargoMinimo)
        return FalloNumero::Longitud;
    return FalloNumero::Ninguno;
}

// Returns the number as leerDestino normalises it.
QString NumeroContacto(const QString &numero)
{
    return Numeros::leerDestino(numero).numero;
}

// Ninguno gives an empty string. Every other failure gives its detail line followed by the general
// format reminder, with the lines joined by CRLF.
QString MensajeNumero(FalloNumero fallo)
{
    QString detalle;
    switch (fallo) {
    case FalloNumero::Ninguno:
        return {};
    case FalloNumero::NoNumerico:
        detalle = QStringLiteral("El valor del número de Móvil debe ser numérico");
        break;
    case FalloNumero::CodigoInternacional:
        detalle = QStringLiteral("( Código internacional inexistente o mal formado )");
        break;
    case FalloNumero::Longitud:
        detalle = QStringLiteral("( La longitud del Número de Móvil no es adecuada )");
        break;
    }
    return detalle + kCRLF +
           QStringLiteral("Atención, el formato del Número de Móvil, no es correcto ") + kCRLF +
           QStringLiteral("Recuerde, que el formato debe incluir el código internacional del "
                          "Número de Móvil") +
           kCRLF +
           QStringLiteral("Ejemplo : para España (0034)629000000, el Número sería 0034629000000");
}

// With no lists yet, the result is marked primera and numero keeps its default. Otherwise the
// proposed number is the highest plus one. If the highest already exceeds kMaxLista, the result is
// always refused. If the highest equals kMaxLista, the proposal is kMaxLista + 1, which is refused
// when typed by hand but allowed during an import.
NuevaLista SiguienteLista(db::Connection &c, bool desdeImportacion)
{
    NuevaLista r;
    const QVariant maximo = c.scalar(QStringLiteral("Select Max(Grupo) From Grupos"));
    if (maximo.isNull()) {
        r.primera = true;
        return r;
    }
    const qint64 m = maximo.toLongLong();
    r.numero = m + 1;
    if (m > kMaxLista)
        r.rechazo = QStringLiteral("No es posible añadir mas Listas");
    else if (!desdeImportacion && m + 1 > kMaxLista)
        r.rechazo = QStringLiteral("Debe especificar un numero de Lista inferior");
    return r;
}

Guardado GuardarContacto(db::Connection &c, const Contacto &contacto, bool nuevo,
                         const QList<qint64> &listas)
{
    // Records which step was running, so an error reports whether the contact row or its lists
    // failed.
    FalloGuardar paso = FalloGuardar::Contacto;
    try {
        db::Transaction t(c);
        if (nuevo)
            c.execute(QStringLiteral("Insert into abonados (Codigo,Alias,Comentario,Canal) values "
                                     "(?,?,?,?)"),
                      {contacto.codigo, contacto.alias, contacto.comentario, contacto.canal});
        else if (c.execute(
                     QStringLiteral("Update Abonados Set Alias = ?, Comentario = ?, "
                                    "Canal = ? Where Codigo = ?"),
                     {contacto.alias, contacto.comentario, contacto.canal, contacto.codigo}) == 0)
            // Memberships of a contact that is not there would point at nobody.
            return {FalloGuardar::SinFila, 0, QString()};
        // Set only once the contact row is written, so any error from here on is reported as a
        // list failure.
        paso = FalloGuardar::Listas;
        reescribirListas(c, contacto.codigo, listas);
        t.commit();
        return {};
    } catch (const db::Error &e) {
        // The transaction is left uncommitted, and the caller receives the failing step with the
        // database error's number and description.
        return {paso, e.number(), e.description()};
    }
}

QList<qint64> ListasDeContacto(db::Connection &c, const QString &codigo)
{
    QList<qint64> out;
    db::Cursor filas(c, QStringLiteral("select Grupo from AboGrup where Abonado = ?"), {codigo});
    while (filas.next())
        out << filas.integer(0);
    return out;
}

// Memberships and AboAuto rows are removed before the contact, all in one transaction, so that no
// row is left pointing at a deleted contact.
void EliminarContacto(db::Connection &c, const QString &codigo)
{
    db::Transaction t(c);
    c.execute(QStringLiteral("Delete from AboGrup where abonado = ?"), {codigo});
    c.execute(QStringLiteral("Delete from AboAuto where abonado = ?"), {codigo});
    c.execute(QStringLiteral("Delete from Abonados where Codigo = ?"), {codigo});
    t.commit();
}

qint64 MiembrosDeLista(db::Connection &c, qint64 grupo)
{
    return c.scalar(QStringLiteral("select count(*) from AboGrup where Grupo = ?"), {grupo})
        .toLongLong();
}

// The memberships are deleted first. If no Grupos row matched, the function returns false without
// committing.
bool EliminarLista(db::Connection &c, qint64 grupo)
{
    db::Transaction t(c);
    c.execute(QStringLiteral("delete from AboGrup where Grupo = ?"), {grupo});
    if (c.execute(QStringLiteral("delete from Grupos where Grupo = ?"), {grupo}) == 0)
        return false;
    t.commit();
    return true;
}

// Lists ordered by name, each with its member count in the column Contactos.
db::Recordset Listas(const db::Connection &c)
{
    return c.query(QStringLiteral("SELECT Grupos.*, (select count(*) from abogrup where "
                                  "abogrup.grupo=Grupos.grupo) AS Contactos FROM Grupos order by "
                                  "nombre"));
}

// Inserts with the number the caller chose, for example one from SiguienteLista; nothing here
// checks for duplicates.
void CrearLista(db::Connection &c, qint64 grupo, const QString &nombre)
{
    c.execute(QStringLiteral("Insert into Grupos (Grupo, Nombre) values (?, ?)"), {grupo, nombre});
}

// True when at least one row was renamed.
bool RenombrarLista(db::Connection &c, qint64 grupo, const QString &nombre)
{
    return c.execute(QStringLiteral("Update Grupos Set Nombre = ? where Grupo = ?"),
                     {nombre, grupo}) > 0;
}

// Replaces the whole membership of a group with the given codes, in one transaction.
void GuardarMiembros(db::Connection &c, qint64 grupo, const QStringList &codigos)
{
    db::Transaction t(c);
    c.execute(QStringLiteral("delete from abogrup where grupo = ?"), {grupo});
    for (const QString &codigo : codigos)
        c.execute(QStringLiteral("insert into abogrup (abonado,grupo) values (?,?)"),
                  {codigo, grupo});
    t.commit();
}

// The inner join skips contacts whose Canal has no row in Canales. Each row passes alias, code,
// comment and account name as raw text, ordered by alias.
void RecorrerContactos(const db::Connection &c,
                       const std::function<void(const std::array<QByteArrayView, 4> &)> &fila)
{
    db::Cursor rs(c, QStringLiteral("select Abonados.Alias, Abonados.Codigo, Abonados.Comentario, "
                                    "Canales.nombre from Abonados inner join canales on "
                                    "abonados.canal=Canales.Canal order by Alias"));
    while (rs.next())
        fila({rs.text(0), rs.text(1), rs.text(2), rs.text(3)});
}

// Because of the same join, a contact whose account is missing yields nullopt, just like an
// unknown code.
std::optional<Contacto> ContactoPorCodigo(const db::Connection &c, const QString &codigo)
{
    db::Cursor rs(c,
                  QStringLiteral("select Abonados.Codigo, Abonados.Alias, Abonados.Comentario, "
                                 "Abonados.Canal from Abonados inner join canales on "
                                 "abonados.canal=Canales.Canal where Codigo = ?"),
                  {codigo});
    if (!rs.next())
        return std::nullopt;
    return Contacto{QString::fromUtf8(rs.text(0)), QString::fromUtf8(rs.text(1)),
                    QString::fromUtf8(rs.text(2)), rs.integer(3)};
}

void RecorrerListas(const db::Connection &c,
                    const std::function<void(qint64 grupo, const QString &nombre)> &fila)
{
    db::Cursor grupos(c, QStringLiteral("Select Grupo, Nombre From Grupos"));
    while (grupos.next())
        fila(grupos.integer(0), QString::fromUtf8(grupos.text(1)));
}

void RecorrerCuentas(const db::Connection &c,
                     const std::function<void(qint64 canal, const QString &nombre)> &fila)
{
    db::Cursor canales(c, QStringLiteral("Select Canal, Nombre From Canales"));
    while (canales.next())
        fila(canales.integer(0), QString::fromUtf8(canales.text(1)));
}

QList<Entrada> Contactos(const db::Connection &c)
{
    const db::Recordset rs =
        c.query(QStringLiteral("Select Alias, Codigo from abonados order by alias"));
    QList<Entrada> out;
    out.reserve(rs.RecordCount());
    for (const QVariantList &row : rs.rows())
        out.append({row.value(0).toString(), row.value(1).toString()});
    return out;
}

// Miembros lists the group's contacts; the other side lists every contact not in the group. Both
// give the alias in upper case and the code, ordered by alias.
QList<Entrada> ContactosDeLista(const db::Connection &c, qint64 grupo, Lado lado)
{
    const QString sql =
        lado == Lado::Miembros
            ? QStringLiteral("select ucase(abonados.alias), abonados.codigo, abogrup.grupo from "
                             "abonados inner join abogrup on abonados.codigo = abogrup.abonado "
                             "where abogrup.grupo = ? order by alias")
            : QStringLiteral("SELECT UCase(abonados.alias) AS Expr1, abonados.Codigo From abonados "
                             "WHERE abonados.codigo not in (select abogrup.abonado from abogrup "
                             "where abogrup.grupo = ?) ORDER BY abonados.Alias");
    QList<Entrada> out;
    db::Cursor filas(c, sql, {grupo});
    while (filas.next())
        out.append({QString::fromUtf8(filas.text(0)), QString::fromUtf8(filas.text(1))});
    return out;
}

// Ordered by group number; the first three columns are taken by position.
QList<ResumenLista> ResumenListas(const db::Connection &c)
{
    const db::Recordset rs = c.query(QStringLiteral(
        "SELECT Grupos.*, (select count(*) from abogrup where abogrup.grupo=Grupos.grupo) AS "
        "Contactos FROM Grupos order by grupo"));
    QList<ResumenLista> out;
    out.reserve(rs.RecordCount());
    for (const QVariantList &row : rs.rows())
        out.append({row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString()});
    return out;
}

} // namespace agenda
