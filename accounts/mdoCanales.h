#pragma once

#include "runtime/db.h"
#include "sending/PlatformService.h"

#include <QString>
#include <QVariant>

#include <optional>

// The rules of the accounts table: numbering, the principal account, the editor's and the
// automatic stores, host and balance values. Every statement runs on the shared connection.
namespace Canales {

// Accounts stop at this number on the automatic stores (first run and web sign-up).
inline constexpr int kLimiteCuentas = 254;

// Every account, by number (the accounts window's record set). Throws db::Error.
db::Recordset Todas();

// What names an account: messages waiting in the outbox, programmed sends whose recipients go
// through it, contacts that use it. While anything does the account stays, so that no message
// ever leaves from another account (a new one may take the freed number).
struct Retencion
{
    qint64 mensajes = 0;
    qint64 programados = 0;
    qint64 contactos = 0;
    // There was no such account any more when the delete came.
    bool ausente = false;
    bool libre() const { return mensajes == 0 && programados == 0 && contactos == 0; }
};
// Throws db::Error.
Retencion QuienRetiene(qint16 canal);

// Deletes the account of that number unless something names it by then (a row may have been
// queued since the caller asked): what holds it is returned and nothing is deleted. Throws
// db::Error.
Retencion EliminarCuenta(qint16 canal);

// Number of a new account added through the accounts window: the last row of its record set
// (ordered by Canal) plus 1, 0 when the set is empty.
qint16 SiguienteNumero(db::Recordset &rs);

// After an account was added or deleted: a lone account becomes principal; among several with
// none principal, the lowest-numbered one does. Errors are ignored.
void msComprobarPrincipal();

// Every row loses the flag, then the chosen one gets it; false (nothing changed) when there is
// no such account.
bool HacerPrincipal(qint16 canal);

// Is any account principal? Throws db::Error.
bool HayPrincipal();

// The principal account as the first-run check sees it.
struct CuentaPrincipal
{
    int canal = 0;
    // A user name and a password as the platform would get them: an empty one is stored
    // sealed, and a sealed value is never empty. One that cannot be opened is of no use either.
    bool usable = false;
    // A password is stored but no key here opens it (a database restored without its key
    // file): the account is configured all the same, and only its password is to be typed again.
    bool claveIlegible = false;
    // Without a user the account is not configured, whatever its password holds.
    bool conUsuario = false;
    // What the editor is prepared with when it is not usable; empty when it is.
    QString nombre, host, puerto;
};
// Nothing when no account is principal. Throws db::Error.
std::optional<CuentaPrincipal> LeerCuentaPrincipal();
// The principal account's user name; nothing when no account is principal. Throws db::Error.
std::optional<QString> UsuarioPrincipal();

// The start page's background picture as chosen in the options; empty when none is chosen or
// there is no options row. Throws db::Error.
QString ImagenFondo();

// The host written by the editor's update: "HTTP://" in front when missing, quotes dropped.
QString HostActualizado(const QString &host);
// The host written by the first-run and sign-up stores.
QString HostAutomatico();
// The editor's default host for a new account: a bare host name.
QString HostEditor();

// The top-up page of a user on the platform's secure site.
QString UrlRecarga(const QString &usuario);

// Can this character be typed into a sender text?
bool CaracterRemitenteValido(QChar c);

// The last nine characters of a mobile number (the whole text when shorter).
QString UltimosNueve(const QString &movil);

// A balance text as the number to store; null when it is no number (no balance known).
QVariant ValorSaldo(const QString &saldo);

// The password as stored and back; an unreadable stored value reads as empty.
QString ClaveGuardada(const QString &plain);
QString ClaveLegible(const QVariant &stored);

// What the account editor stores.
struct DatosEditor
{
    QString nombre;
    QString maxMen = QString::number(PlatformService::kCaracteresSms);
    QString host;
    QString usuario;
    QString clave; // as typed
    // The password box was left as the editor loaded it: the stored value stays, also one no
    // key here opens (the box showed it empty), so that the key brought back still opens it.
    bool claveSinTocar = false;
    QString remitente;
    int remopc = 0;
    QString tini;
    QString tfin;
    bool imptextos = false;
    QString movil;
};

// The editor's insert: Principal 0, Puerto 80, the host unchanged, the check's result as the
// balance. Throws db::Error, Secrets::KeyError (no key for the password, said for the user).
void InsertarDesdeEditor(qint16 canal, const DatosEditor &datos, const QString &saldo);
// The editor's update: every column but Canal, Saldo and Principal. Throws as the insert.
void ActualizarDesdeEditor(qint16 canal, const DatosEditor &datos);

// "Select max(canal)+1 from canales": null on an empty table.
QVariant SiguienteNumeroAutomatico();

enum class Alta { Guardada, Limite };

// The first-run store: the next number, name "Cuenta_" + user (+ number unless the table was
// empty), principal. A principal account already there (one without user or password) is the
// one completed instead: there is never a second one. Throws db::Error, std::runtime_error.
Alta AltaPrimeraVez(const QString &usuario, const QString &clave, const QString &saldo,
                    const QString &movil);
// The web sign-up store: named as the user, balance 10, principal only as account 0.
Alta AltaRegistroWeb(const QString &usuario, const QString &clave);

} // namespace Canales
