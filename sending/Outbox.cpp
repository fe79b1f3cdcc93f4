/*
 * Writes messages into the outbox table envios after each recipient has been checked through
 * Numeros and the contact lookup. Rows are written in transactions of up to 500; when a lot fails,
 * its rows are written again one at a time. Retirar moves a row and its parts into EnviosRetirados
 * and PartesRetiradas, and Devolver moves them back. Anadir can drop such a retired copy in the
 * same transaction as its first successful write. The remaining functions list the accounts in
 * canales, count and read the pending rows, and build the texts the window shows.
 */
#include "sending/Outbox.h"

#include "addressbook/Destinatarios.h"
#include "runtime/Clock.h"
#include "sending/Caracteres.h"
#include "sending/Numeros.h"
#include "shell/TablasEstado.h"
#include "shell/mdoMain.h"

namespace outbox {

namespace {

// "0034" and the nine digits of a Spanish number.
constexpr qsizetype kLargoEspanol = 13;

} // namespace

int Encolar(db::Connection &c, const QString &numero, const QString &mensaje, int canal,
            Procedencia procedencia)
{
    // Every row starts with intento set to 2. A typed message leaves Procedencia out of the
    // insert, while every other origin stores it as its integer value.
    if (procedencia == Procedencia::Tecleado)
        return c.execute(
            QStringLiteral("Insert into envios (abonado,mensaje,intento,Registro,Canal) values "
                           "(?,?,2,?,?)"),
            {numero, mensaje, runtime::Clock::instance().now(), canal});
    return c.execute(QStringLiteral("Insert into envios (abonado,mensaje,intento,Registro,Canal,"
                                    "Procedencia) values (?,?,2,?,?,?)"),
                     {numero, mensaje, runtime::Clock::instance().now(), canal, int(procedencia)});
}

void LogDestinosNoValidos(const QStringList &destinos)
{
    for (const QString &d : destinos)
        msLog(QStringLiteral("El Destino [ ") + d +
              QStringLiteral(" ] no es válido, envío no realizado"));
}

namespace {

// Removes a retired copy, both its parts and its row. Anadir calls it once the message is queued
// again, Retirar calls it to clear an older copy with the same Id, and Devolver calls it after
// restoring.
void olvidarRetirado(db::Connection &c, qint64 id)
{
    c.execute(QStringLiteral("Delete from PartesRetiradas where Id = ?"), {id});
    c.execute(QStringLiteral("Delete from EnviosRetirados where Id = ?"), {id});
}

} // namespace

namespace {

// Rows written in one transaction: a commit per row made a whole address book take many
// seconds, while a few hundred rows hold the write lock for a few milliseconds.
constexpr qsizetype kFilasPorTransaccion = 500;

} // namespace

// Returns how many rows were queued, plus the refused items joined with ';' so that the window can
// keep them. If no write succeeds, the retired copy named by retirado stays where it is.
Resultado Anadir(db::Connection &c, const QString &destinos, const QString &mensaje, int canal,
                 bool soloContactos, qint64 retirado, const QStringList &claves)
{
    Resultado r;
    // The window says it first; no way in queues a text the platform would get otherwise.
    if (const std::optional<Caracteres::Ajeno> ajeno = Caracteres::PrimeroAjeno(mensaje)) {
        msLog(Caracteres::Frase(QStringLiteral("El Mensaje"), mensaje, *ajeno) +
              QStringLiteral(": no se ha añadido a la Bandeja de Salida"));
        // A foreign character refuses the whole line: nothing is queued and every destination is
        // handed back.
        r.rechazados = destinos;
        return r;
    }
    const QStringList items = destinos.split(QLatin1Char(';'));
    // What each refused item leaves in the line and its log line, in the line's order.
    QList<std::optional<QString>> quedan(items.size());
    QStringList avisos(items.size());
    auto rechazar = [&](qsizetype i, const QString &aviso, const QString &queda) {
        avisos[i] = aviso;
        quedan[i] = queda;
    };

    struct Fila
    {
        qsizetype item;
        QString numero;
    };
    QList<Fila> filas;
    // When retirado is still pending, the row and the removal of the retired copy share one
    // transaction. This drops the copy only together with a queued row. Resetting retirado
    // afterwards means the removal happens only once.
    auto escribirSola = [&](const Fila &f) {
        try {
            if (retirado != 0) {
                db::Transaction t(c);
                Encolar(c, f.numero, mensaje, canal);
                olvidarRetirado(c, retirado);
                t.commit();
                retirado = 0;
            } else {
                Encolar(c, f.numero, mensaje, canal);
            }
            ++r.encolados;
        } catch (const db::Error &e) {
            // The row could not be written: keep the recipient in the line so that the message
            // is not lost without a word; the other recipients still go.
            rechazar(f.item,
                     QStringLiteral("No se pudo guardar el mensaje --> ") + f.numero +
                         QStringLiteral(" (") + e.description() + QLatin1Char(')'),
                     f.numero);
        }
    };
    // The lot and any pending retirado removal commit together, so encolados grows by the whole
    // lot only after the commit. The list is cleared on both paths so that rows are never written
    // twice.
    auto escribir = [&] {
        if (filas.isEmpty())
            return;
        try {
            db::Transaction t(c);
            for (const Fila &f : std::as_const(filas))
                Encolar(c, f.numero, mensaje, canal);
            if (retirado != 0)
                olvidarRetirado(c, retirado);
            t.commit();
            retirado = 0;
            r.encolados += int(filas.size());
        } catch (const db::Error &) {
            // Nothing of the lot was kept: each row is written again on its own, so that only
            // those that cannot be stay in the line.
            for (const Fila &f : std::as_const(filas))
                escribirSola(f);
        }
        filas.clear();
    };

    for (qsizetype i = 0; i < items.size(); ++i) {
        QString item = items.at(i);
        bool esContacto = false;
        bool varios = false;
        // A key given for this position wins over looking up the typed text. QList::value gives an
        // empty string past the end, so the key list may be shorter than the items.
        if (const QString clave = claves.value(i); !clave.isEmpty()) {
            item = clave.trimmed();
            esContacto = true;
        } else {
            try {
                const QString numero = destinatarios::BuscarAlias(c, item, &varios);
                if (!numero.isEmpty()) {
                    item = numero;
                    esContacto = true;
                }
            } catch (const db::Error &) {
                // A lookup that fails is no match: the item is judged as typed.
            }
        }
        // This check comes before the number is read, so an ambiguous name is never judged as a
        // number.
        if (varios) {
            // Names are not unique: a typed one that several contacts bear is none of them.
            rechazar(i,
                     QStringLiteral("Hay varios contactos con este nombre; elíjalo con "
                                    "\"Para ...\" --> ") +
                         item,
                     item);
            continue;
        }
        const Numeros::Destino destino = Numeros::leerDestino(item);
        // Checking this before soloContactos means an unmatched name gets reported as "Contacto no
        // encontrado" rather than as a non-contact.
        if (destino.fallo == Numeros::Fallo::NoNumerico) {
            rechazar(i, QStringLiteral("Contacto no encontrado --> ") + item, item);
            continue;
        }
        if (!esContacto && soloContactos) {
            rechazar(i,
                     QStringLiteral("Número no válido. Solo se permite enviar a Contactos dados "
                                    "de alta --> ") +
                         item,
                     item);
            continue;
        }
        const QString numero = destino.numero;
        // A Spanish number here is one of the national length, landlines included; other
        // countries' lengths are the platform's to judge.
        const bool largoEspanol =
            !numero.startsWith(QLatin1String("0034")) || numero.size() == kLargoEspanol;
        if (!destino.valido() || !largoEspanol) {
            rechazar(i, QStringLiteral("Número no válido --> ") + numero, numero);
            continue;
        }
        filas.append({i, numero});
        // A lot is written as soon as it reaches kFilasPorTransaccion rows. This keeps each
        // write-lock short.
        if (filas.size() == kFilasPorTransaccion)
            escribir();
    }
    // This writes the rows left over after the last full lot.
    escribir();

    QStringList lineas;
    // Refusals are gathered back in the order of the line, and their log lines go out together.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!quedan.at(i))
            continue;
        lineas << avisos.at(i);
        if (!r.rechazados.isEmpty())
            r.rechazados += QLatin1Char(';');
        r.rechazados += *quedan.at(i);
    }
    msLogLineas(lineas);
    return r;
}

// If row 1 is missing or the query fails, the result is false, so sending is not limited to
// contacts.
bool SoloContactos(db::Connection &c)
{
    try {
        const db::Recordset rs =
            c.query(QStringLiteral("select solocontactos from opciones where id=1"));
        return rs.RecordCount() == 1 && rs.field(0).toInt() != 0;
    } catch (const db::Error &) {
        return false;
    }
}

bool ExisteCuenta(db::Connection &c, int canal)
{
    return c.scalar(QStringLiteral("select count(*) from canales where canal = ?"), {canal})
               .toInt() > 0;
}

// Returns nullopt when the account is negative, missing from canales or cannot be looked up, and
// queues nothing in those cases. The contacts-only option is read fresh on each call.
std::optional<Resultado> AnadirEnCuenta(db::Connection &c, const QString &destinos,
                                        const QString &mensaje, int canal, qint64 retirado,
                                        const QStringList &claves)
{
    bool existe = false;
    try {
        existe = canal >= 0 && ExisteCuenta(c, canal);
    } catch (const db::Error &) {
        // An account that cannot be looked up is not used.
    }
    if (!existe)
        return std::nullopt;
    return Anadir(c, destinos, mensaje, canal, SoloContactos(c), retirado, claves);
}

// The row and its parts are copied, then deleted, inside one transaction. Clearing an older
// retired copy with this Id first keeps the inserts from meeting a row that is already there. If
// no envios row exists, the function returns nullopt before the commit, and a null channel comes
// back as -1.
std::optional<Retirado> Retirar(db::Connection &c, qint64 id)
{
    AsegurarTablasEstado(c);
    db::Transaction t(c);
    const db::Recordset rs =
        c.query(QStringLiteral("select Abonado, Mensaje, Canal from envios where Id = ?"), {id});
    if (rs.RecordCount() == 0)
        return std::nullopt;
    olvidarRetirado(c, id);
    c.execute(QStringLiteral("Insert into EnviosRetirados (Id,Registro,Canal,Abonado,Mensaje,"
                             "intento,Procedencia) select Id,Registro,Canal,Abonado,Mensaje,"
                             "intento,Procedencia from envios where Id = ?"),
              {id});
    c.execute(QStringLiteral("Insert into PartesRetiradas (Id,Parte,Texto) select Id,Parte,Texto "
                             "from EnviosPartes where Id = ?"),
              {id});
    c.execute(QStringLiteral("Delete from EnviosPartes where Id = ?"), {id});
    c.execute(QStringLiteral("Delete from envios where Id = ?"), {id});
    t.commit();
    const QVariant canal = rs.field(2);
    return Retirado{id, rs.field(0).toString(), rs.field(1).toString(),
                    canal.isNull() ? -1 : canal.toInt()};
}

// The row keeps its original Id unless envios already holds that Id. In that case it gets a new
// one from lastInsertId, and its parts follow the new Id. The fila columns are read in the same
// order as the insert's columns.
void Devolver(db::Connection &c, qint64 id)
{
    AsegurarTablasEstado(c);
    db::Transaction t(c);
    const db::Recordset rs =
        c.query(QStringLiteral("select Registro,Canal,Abonado,Mensaje,intento,Procedencia "
                               "from EnviosRetirados where Id = ?"),
                {id});
    if (rs.RecordCount() == 0)
        return;
    const QVariantList fila = rs.rows().first();
    qint64 nuevo = id;
    if (c.scalar(QStringLiteral("select count(*) from envios where Id = ?"), {id}).toLongLong() ==
        0) {
        c.execute(QStringLiteral("Insert into envios (Id,Registro,Canal,Abonado,Mensaje,intento,"
                                 "Procedencia) values (?,?,?,?,?,?,?)"),
                  QVariantList{id} + fila);
    } else {
        c.execute(QStringLiteral("Insert into envios (Registro,Canal,Abonado,Mensaje,intento,"
                                 "Procedencia) values (?,?,?,?,?,?)"),
                  fila);
        nuevo = c.lastInsertId();
    }
    c.execute(QStringLiteral("Insert into EnviosPartes (Id,Parte,Texto) select ?,Parte,Texto "
                             "from PartesRetiradas where Id = ?"),
              {nuevo, id});
    olvidarRetirado(c, id);
    t.commit();
}

// A failure is logged with the subscriber's number and gives false, so the caller can know the
// message stayed withdrawn.
bool DevolverORegistrar(db::Connection &c, const Retirado &retirado)
{
    try {
        Devolver(c, retirado.id);
    } catch (const db::Error &e) {
        msLog(QStringLiteral("No se pudo devolver el mensaje a la Bandeja de Salida --> ") +
              retirado.abonado + QStringLiteral(" (") + e.description() + QLatin1Char(')'));
        return false;
    }
    return true;
}

// Rows are returned in Id order, and each one commits its own transaction. An error from Devolver
// is not caught here, so rows returned before the error stay returned. The result lists the
// subscribers' numbers.
QStringList DevolverRetirados(db::Connection &c)
{
    QStringList destinos;
    const db::Recordset rs =
        c.query(QStringLiteral("select Id, Abonado from EnviosRetirados order by Id"));
    for (const QVariantList &f : rs.rows()) {
        Devolver(c, f.at(0).toLongLong());
        destinos << f.at(1).toString();
    }
    return destinos;
}

// longitudTextos adds up the lengths of tini and tfin, which TextoContador adds to the typed
// count.
QList<CuentaEnvio> CuentasEnvio(const db::Connection &c)
{
    db::Recordset rs = c.query(QStringLiteral("Select * From Canales "));
    QList<CuentaEnvio> cuentas;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        CuentaEnvio cuenta;
        cuenta.canal = int(rs.integer(QStringLiteral("Canal")));
        cuenta.texto = rs.text(QStringLiteral("Nombre")) + QStringLiteral("   (") +
                       TextoSaldo(rs.field(QStringLiteral("Saldo"))) + QLatin1Char(')');
        const QString remitente = rs.text(QStringLiteral("Remitente")).trimmed();
        if (!remitente.isEmpty())
            cuenta.texto += QStringLiteral("  Remitente: ") + remitente;
        cuenta.longitudTextos =
            int(rs.text(QStringLiteral("tini")).size() + rs.text(QStringLiteral("tfin")).size());
        cuenta.principal = rs.integer(QStringLiteral("Principal")) == 1;
        cuentas.append(cuenta);
    }
    return cuentas;
}

// Returns an index into cuentas. For example, with seleccionada -1 and anterior 5, it looks for
// channel 5; if that channel is absent, it gives the first principal account, or -1 when there is
// none.
int CuentaElegida(const QList<CuentaEnvio> &cuentas, int seleccionada, int anterior)
{
    const int elegida = seleccionada >= 0 ? seleccionada : anterior;
    int principal = -1;
    for (qsizetype i = 0; i < cuentas.size(); ++i) {
        if (cuentas[i].canal == elegida)
            return int(i);
        if (principal < 0 && cuentas[i].principal)
            principal = int(i);
    }
    return principal;
}

// For example, channel 7 gives "c7".
QString ClaveCuenta(int canal)
{
    return QStringLiteral("c") + QString::number(canal);
}

// "c7" gives 7, while "x7" and "cx" give -1.
int CanalDeClave(const QString &clave)
{
    if (!clave.startsWith(QLatin1Char('c')))
        return -1;
    bool ok = false;
    const int canal = clave.mid(1).toInt(&ok);
    return ok ? canal : -1;
}

// Only rows whose channel still exists in canales count as pending.
int Pendientes(const db::Connection &c)
{
    return c
        .scalar(QStringLiteral(
            "select count(*) from envios inner join canales on envios.canal=canales.canal"))
        .toInt();
}

// The count and the highest Id come from one query. An empty outbox gives 0 and 0 through
// coalesce, and value() copes with a missing row.
Marca MarcaBandeja(const db::Connection &c)
{
    const db::Recordset rs = c.query(
        QStringLiteral("select count(*), coalesce(max(envios.Id), 0) from envios inner join "
                       "canales on envios.canal=canales.canal"));
    const QVariantList fila = rs.rows().value(0);
    return {fila.value(0).toInt(), fila.value(1).toLongLong()};
}

// A count of 0 or less gives an empty string.
QString TextoPendientes(int filas)
{
    return filas < 1 ? QString()
                     : QString::number(filas) + QStringLiteral(" mensajes listos para enviar");
}

std::unique_ptr<db::Cursor> LeerBandeja(const db::Connection &c)
{
    return std::make_unique<db::Cursor>(
        c, QStringLiteral("select Id,registro,Nombre, remitente,abonado,mensaje from envios inner "
                          "join canales on envios.canal=canales.canal"));
}

void Eliminar(db::Connection &c, const QString &id)
{
    c.execute(QStringLiteral("Delete from envios where id = ?"), {id});
}

void Vaciar(db::Connection &c)
{
    c.execute(QStringLiteral("Delete from envios"));
}

// For example, 120 characters with 15 from the start and end texts give "(135) Incluye textos
// inicio/fin".
QString TextoContador(int caracteres, int longitudTextos)
{
    return QLatin1Char('(') + QString::number(caracteres + longitudTextos) + QLatin1Char(')') +
           (longitudTextos >= 1 ? QStringLiteral(" Incluye textos inicio/fin") : QString());
}

// A null balance gives "Saldo desconocido" instead of a number.
QString TextoSaldo(const QVariant &saldo)
{
    // No balance is known until the platform has given one: nought credits would be a guess.
    if (saldo.isNull())
        return QStringLiteral("Saldo desconocido");
    // With 'g' and 15 digits, 12.5 prints as "12.5" and becomes "12,5 Créditos", and 40 prints as
    // "40".
    const double v = saldo.toDouble();
    // The balance reads as the user's locale writes numbers: a comma before any decimals.
    return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" Créditos");
}

// Turns "yyyy-MM-dd HH:mm:ss" into "dd/MM HH:mm:ss" and drops the year. Any other form is parsed
// by db::toDateTime, and text that parsing cannot read is shown as it came.
QString FechaBandeja(const char *text, int length)
{
    // The stored form is "yyyy-MM-dd HH:mm:ss": cut it up rather than parse a million dates.
    if (length >= 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ') {
        char out[14] = {text[8],  text[9], '/',      text[5],  text[6], ' ',      text[11],
                        text[12], ':',     text[14], text[15], ':',     text[17], text[18]};
        return QString::fromLatin1(out, 14);
    }
    const QDateTime dt = db::toDateTime(QString::fromUtf8(text, length));
    return dt.isValid() ? dt.toString(QStringLiteral("dd/MM HH:mm:ss"))
                        : QString::fromUtf8(text, length);
}

} // namespace outbox
