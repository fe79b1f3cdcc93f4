/*
 * Reads and writes the accounts table (canales) on the connection cnBaseDatos returns. It reads
 * the principal account, counts what still names an account before deleting it, moves the
 * principal flag, and writes the rows for the account editor, the first-run store and web sign-up.
 * Passwords are sealed by ClaveGuardada before any store here writes one, and are opened again by
 * leerPrincipal or ClaveLegible. The delete, the principal move and the first-run store each group
 * their reads and writes in one db::Transaction and commit only on their success path. After
 * adding or deleting, the accounts window calls msComprobarPrincipal so that some account is
 * principal again.
 */
#include "accounts/mdoCanales.h"

#include "sending/PlatformService.h"
#include "shell/Secrets.h"
#include "shell/mdoMain.h"

#include <QUrl>

namespace Canales {

namespace {
// This port is stored as Puerto by the editor's insert and update and by both automatic stores,
// whatever port the host itself names.
constexpr int kPuerto = 80;
constexpr double kSaldoRegistroWeb = 10;

// Every statement here is plain ASCII, so a Latin-1 conversion keeps it unchanged.
QString text(const char *sql)
{
    return QString::fromLatin1(sql);
}
} // namespace

// Returns true for any row with principal=1; several flagged rows also count as yes.
bool HayPrincipal()
{
    return cnBaseDatos().query(text("select * from canales where principal=1")).RecordCount() > 0;
}

namespace {

// The principal account's row as the first-run check and the first-run store read it: the first
// one by number, should an older version have left more.
CuentaPrincipal leerPrincipal(const db::Recordset &rs)
{
    CuentaPrincipal cuenta;
    const QString usuario = rs.text(QStringLiteral("Usuario"));
    const QVariant guardada = rs.field(QStringLiteral("Clave"));
    // clave starts engaged but empty, so a null Clave column reads as a readable, empty password.
    // Example: user "ana" with Clave null gives usable false, claveIlegible false and conUsuario
    // true, so the account only needs completing.
    std::optional<QString> clave = QString();
    if (!guardada.isNull()) {
        try {
            clave = Secrets::decrypt(guardada.toString());
        } catch (const std::exception &) {
            // A decrypt that throws, or one that returns nullopt, leaves clave disengaged, and
            // claveIlegible reports exactly that.
            clave.reset();
        }
    }
    cuenta.canal = rs.text(QStringLiteral("Canal")).toInt();
    cuenta.claveIlegible = !clave;
    cuenta.conUsuario = !usuario.isEmpty();
    // usable needs a non-empty user and a password that opened to non-empty text. An unreadable
    // password therefore also makes it false.
    cuenta.usable = !usuario.isEmpty() && clave && !clave->isEmpty();
    // Name, host and port are read only for an unusable account, for the editor that completes it.
    // A usable one leaves them empty.
    if (!cuenta.usable) {
        cuenta.nombre = rs.text(QStringLiteral("Nombre"));
        cuenta.host = rs.text(QStringLiteral("Host"));
        cuenta.puerto = rs.text(QStringLiteral("Puerto"));
    }
    return cuenta;
}

// Returns at most one row even when several are flagged: the lowest account number wins.
db::Recordset filaPrincipal()
{
    return cnBaseDatos().query(
        text("select * from canales where principal=1 order by canal limit 1"));
}

} // namespace

std::optional<CuentaPrincipal> LeerCuentaPrincipal()
{
    // With no principal row this returns nullopt rather than an empty account, so callers can tell
    // "none" apart from "incomplete".
    const db::Recordset rs = FilaCuentaPrincipal();
    if (rs.RecordCount() < 1)
        return std::nullopt;
    return leerPrincipal(rs);
}

std::optional<QString> UsuarioPrincipal()
{
    const db::Recordset rs = FilaCuentaPrincipal();
    if (rs.RecordCount() < 1)
        return std::nullopt;
    return rs.text(QStringLiteral("Usuario"));
}

QString ImagenFondo()
{
    const db::Recordset rs = cnBaseDatos().query(text("select * from opciones"));
    return rs.RecordCount() > 0 ? rs.text(QStringLiteral("imgfondo")) : QString();
}

db::Recordset Todas()
{
    return cnBaseDatos().query(QStringLiteral("select * from canales order by canal asc"));
}

// Takes the counts without a transaction of its own. EliminarCuenta calls it inside its
// transaction, so the counts and the delete see the same rows.
Retencion QuienRetiene(qint16 canal)
{
    const db::Connection &cn = cnBaseDatos();
    Retencion r;
    r.mensajes =
        cn.scalar(text("Select Count(*) from envios where canal = ?"), {int(canal)}).toLongLong();
    // A message taken back for change goes back to the outbox with its account. A file that
    // never had one taken back may not have the table yet.
    if (cn.scalar(text("Select Count(*) from sqlite_master where type = 'table' and "
                       "name = 'EnviosRetirados'"))
            .toInt() > 0)
        r.mensajes +=
            cn.scalar(text("Select Count(*) from EnviosRetirados where canal = ?"), {int(canal)})
                .toLongLong();
    // A programmed run goes through the account of each recipient's contact.
    r.programados = cn.scalar(text("Select Count(distinct AboAuto.Automatico) from AboAuto, "
                                   "Abonados where AboAuto.Abonado = Abonados.Codigo and "
                                   "Abonados.Canal = ?"),
                              {int(canal)})
                        .toLongLong();
    r.contactos =
        cn.scalar(text("Select Count(*) from abonados where canal = ?"), {int(canal)}).toLongLong();
    return r;
}

Retencion EliminarCuenta(qint16 canal)
{
    // The check and the delete in one transaction: nothing can name the account in between.
    db::Connection &cn = cnBaseDatos();
    db::Transaction t(cn);
    // The counting happens inside the transaction, so a row queued after the user confirmed is
    // still seen.
    Retencion r = QuienRetiene(canal);
    // Returns the counts without committing, so the caller can list everything that holds the
    // account.
    if (!r.libre())
        return r;
    // Zero rows deleted means the account had already gone. The counts stay zero and ausente tells
    // the caller.
    r.ausente = cn.execute(text("Delete from canales where canal = ?"), {int(canal)}) == 0;
    t.commit();
    return r;
}

qint16 SiguienteNumero(db::Recordset &rs)
{
    if (rs.RecordCount() < 1)
        return 0;
    // Leaves the caller's record set on its last row. With rows for accounts 0, 1 and 3 it reads 3
    // and returns 4, so the gap at 2 is not reused.
    rs.MoveLast();
    return qint16(rs.field(QStringLiteral("Canal")).toInt() + 1);
}

void msComprobarPrincipal()
{
    try {
        db::Connection &cn = cnBaseDatos();
        // With zero accounts nothing is flagged. With one account, that account is made principal
        // whatever its flag was. With several and none principal, the lowest number is flagged;
        // several principal rows are left as they are.
        const qint64 cuentas = cn.scalar(text("Select Count(*) from canales")).toLongLong();
        if (cuentas == 1) {
            cn.execute(text("Update canales set principal=1"));
        } else if (cuentas > 1) {
            const qint64 principales =
                cn.scalar(text("Select Count(*) from canales where principal=1")).toLongLong();
            if (principales == 0)
                cn.execute(text("UPDATE canales SET principal = 1 WHERE canal IN "
                                "(select MIN(canal) from canales)"));
        }
    } catch (const db::Error &) {
    }
}

bool HacerPrincipal(qint16 canal)
{
    // Both or neither: a failure halfway, or an account gone meanwhile, would leave no
    // principal account.
    db::Connection &cn = cnBaseDatos();
    db::Transaction t(cn);
    // Clears every flag first, so the chosen account ends up as the only principal one.
    cn.execute(text("Update Canales set principal=0"));
    // If no row has that number, the function returns without committing.
    if (cn.execute(text("Update Canales set principal=1 Where Canal = ?"), {int(canal)}) == 0)
        return false;
    t.commit();
    return true;
}

QString HostActualizado(const QString &host)
{
    QString out = host;
    if (!out.left(7).toUpper().startsWith(QLatin1String("HTTP://")))
        out.prepend(QLatin1String("HTTP://"));
    return out.remove(QLatin1Char('\''));
}

QString HostAutomatico()
{
    return QStringLiteral("HTTP://") + PlatformService::defaultMessageHost();
}

QString HostEditor()
{
    return PlatformService::defaultMessageHost();
}

// The user name is percent-encoded, so "a b&c" enters the query as "a%20b%26c".
QString UrlRecarga(const QString &usuario)
{
    return PlatformService::secureWebHost() + QStringLiteral("/informacion/recarga_sms.php?u=") +
           QString::fromLatin1(QUrl::toPercentEncoding(usuario));
}

bool CaracterRemitenteValido(QChar c)
{
    // Accepts ASCII letters and digits plus the seven characters in the string below, space
    // included. Any other character is refused, accented letters too.
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        return true;
    return QStringView(u" +_-.*#").contains(c);
}

QString UltimosNueve(const QString &movil)
{
    // Keeps characters from the end: "34600111222" gives "600111222", and a text of nine
    // characters or fewer comes back whole.
    return movil.right(9);
}

QVariant ValorSaldo(const QString &saldo)
{
    bool ok = false;
    // Surrounding blanks are ignored and the parse uses the C locale. " 12.5 " stores 12.5, while
    // "12,5" or "" store null.
    const double value = saldo.trimmed().toDouble(&ok);
    return ok ? QVariant(value) : QVariant();
}

QString ClaveGuardada(const QString &plain)
{
    return Secrets::encrypt(plain);
}

QString ClaveLegible(const QVariant &stored)
{
    // A null column, a decrypt returning nullopt and a decrypt that throws all read as an empty
    // password.
    if (stored.isNull())
        return {};
    try {
        return Secrets::decrypt(stored.toString()).value_or(QString());
    } catch (const std::exception &) {
        // A shifted value with a code out of range, or no key: nothing usable.
        return {};
    }
}

void InsertarDesdeEditor(qint16 canal, const DatosEditor &d, const QString &saldo)
{
    // An empty box, "0" or text that is no number all fall back to the platform's message length.
    int maxMen = PlatformService::kCaracteresSms;
    if (!d.maxMen.isEmpty() && d.maxMen.toInt() != 0)
        maxMen = d.maxMen.toInt();
    // The host goes in exactly as typed, without the prefix the update adds, and the new row is
    // never principal.
    cnBaseDatos().execute(
        text("Insert into Canales (Canal,Nombre,maxmen,Puerto,usuario,clave,Host,Saldo,Principal,"
             "Remitente,remopc,tini,tfin,imptextos,Movil) "
             "Values (?,?,?,?,?,?,?,?,0,?,?,?,?,?,?)"),
        {int(canal), d.nombre, maxMen, kPuerto, d.usuario, ClaveGuardada(d.clave), d.host,
         ValorSaldo(saldo), d.remitente, d.remopc, d.tini, d.tfin, d.imptextos ? 1 : 0, d.movil});
}

void ActualizarDesdeEditor(qint16 canal, const DatosEditor &d)
{
    // A null password parameter makes coalesce keep the stored Clave. With claveSinTocar the
    // stored value therefore survives, even one that no local key opens.
    cnBaseDatos().execute(
        text("Update Canales set nombre = ?, MaxMen = ?, Host = ?, Puerto = ?, Usuario = ?, "
             "Clave = coalesce(?, Clave), Remitente = ?, remopc = ?, tini = ?, tfin = ?, "
             "imptextos = ?, Movil = ? Where canal = ?"),
        {d.nombre, d.maxMen.toInt(), HostActualizado(d.host), kPuerto, d.usuario,
         d.claveSinTocar ? QVariant() : QVariant(ClaveGuardada(d.clave)), d.remitente, d.remopc,
         d.tini, d.tfin, d.imptextos ? 1 : 0, d.movil, int(canal)});
}

QVariant SiguienteNumeroAutomatico()
{
    // SQL max over no rows is null, and null+1 stays null, so an empty table gives a null
    // QVariant.
    return cnBaseDatos().scalar(text("Select max(canal)+1 from canales"));
}

Alta AltaPrimeraVez(const QString &usuario, const QString &clave, const QString &saldo,
                    const QString &movil)
{
    db::Connection &cn = cnBaseDatos();
    // The password is sealed before the transaction opens, so a failure to seal throws before any
    // statement runs.
    const QString sellada = ClaveGuardada(clave);
    // Looked for and written in one step: another program completing the same account
    // meanwhile cannot make it two.
    db::Transaction t(cn);
    const db::Recordset principal = filaPrincipal();
    bool esPrincipal = true;
    if (principal.RecordCount() > 0) {
        const CuentaPrincipal cuenta = leerPrincipal(principal);
        // Host keeps a non-empty stored value. An empty or null one becomes the automatic host
        // through nullif and coalesce.
        if (!cuenta.usable) {
            // The account the first-run check found incomplete is the one completed: its
            // messages and contacts keep it, and it stays the only principal one.
            cn.execute(
                text("Update Canales set Usuario = ?, Clave = ?, Saldo = ?, Movil = ?, "
                     "Host = coalesce(nullif(Host, ''), ?) Where Canal = ?"),
                {usuario, sellada, ValorSaldo(saldo), movil, HostAutomatico(), cuenta.canal});
            t.commit();
            return Alta::Guardada;
        }
        // Completed meanwhile by another program: that one stays the principal account.
        esPrincipal = false;
    }
    // With an empty table this is account 0, named "Cuenta_ana". If max(canal) is 2, it is account
    // 3, named "Cuenta_ana3". A next number of 254 or more returns Limite before any insert or
    // commit.
    const QVariant n = SiguienteNumeroAutomatico();
    int canal = 0;
    QString nombre = QStringLiteral("Cuenta_") + usuario;
    if (!n.isNull()) {
        canal = n.toInt();
        if (canal >= kLimiteCuentas)
            return Alta::Limite;
        nombre += QString::number(canal);
    }
    cn.execute(text("Insert into Canales (Canal,Nombre,maxmen,Puerto,Host,usuario,clave,Saldo,"
                    "Principal,Remitente,remopc,movil) Values (?,?,?,?,?,?,?,?,?,'',0,?)"),
               {canal, nombre, PlatformService::kCaracteresSms, kPuerto, HostAutomatico(), usuario,
                sellada, ValorSaldo(saldo), esPrincipal ? 1 : 0, movil});
    t.commit();
    return Alta::Guardada;
}

Alta AltaRegistroWeb(const QString &usuario, const QString &clave)
{
    // Uses the same numbering and limit as the first-run store, but with no transaction and no
    // look at the principal account. The row is principal only when the table was empty and it
    // takes number 0.
    const QVariant n = SiguienteNumeroAutomatico();
    int canal = 0;
    if (!n.isNull()) {
        canal = n.toInt();
        if (canal >= kLimiteCuentas)
            return Alta::Limite;
    }
    cnBaseDatos().execute(
        text("Insert into Canales (Canal,Nombre,maxmen,Puerto,Host,usuario,clave,Saldo,"
             "Principal,Remitente,remopc,movil) Values (?,?,?,?,?,?,?,?,?,'',0,'')"),
        {canal, usuario, PlatformService::kCaracteresSms, kPuerto, HostAutomatico(), usuario,
         ClaveGuardada(clave), kSaldoRegistroWeb, canal == 0 ? 1 : 0});
    return Alta::Guardada;
}

} // namespace Canales
