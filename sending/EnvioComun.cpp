/*
 * Shared helpers of the send routines: they turn a caught exception into a number and a
 * description, throw the library's error type, gate debug lines on a setting, read and check an
 * account's password, parse a reply's balance and write it into the account row. A failure inside
 * claveCuenta or saldoNumerico goes out through lanzar, so fallo reads it back with the same
 * number and text.
 */
#include "sending/mdoSendQuadrel_p.h"

#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "shell/Secrets.h"
#include "shell/mdoMain.h"

#include <optional>
#include <stdexcept>

namespace quadrel {

Fallo fallo(const std::exception_ptr &e)
{
    // Meant for a catch block: rethrowing sorts the error by type, and anything neither library
    // throws gets the invalid-call number with CausaDelError().
    try {
        std::rethrow_exception(e);
    } catch (const automation::Error &err) {
        return {err.number, automation::userText(err)};
    } catch (const db::Error &err) {
        return {err.number(), err.description()};
    } catch (...) {
        return {automation::kErrInvalidCall, CausaDelError()};
    }
}

[[noreturn]] void lanzar(int numero, const QString &descripcion)
{
    throw automation::Error{numero, descripcion, QString()};
}

bool depurando()
{
    // Debug lines are written only when this setting matches the fixed text exactly.
    return runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Debug")) ==
           QLatin1String("QTWVB");
}

void msDebug(const QString &texto)
{
    if (depurando())
        msLog(texto);
}

int versionPrograma()
{
    // The three parts are joined as digits: 2, 1 and 3 give "213", read as 213.
    return QStringLiteral("%1%2%3")
        .arg(CVM_VERSION_MAJOR)
        .arg(CVM_VERSION_MINOR)
        .arg(CVM_VERSION_PATCH)
        .toInt();
}

QString claveCuenta(const db::Recordset &rs)
{
    const std::optional<QString> plain = Secrets::decrypt(rs.text(QStringLiteral("Clave")));
    // Throws rather than hand back an empty password.
    if (!plain)
        lanzar(automation::kErrInvalidCall,
               QStringLiteral("No se puede leer la clave de la cuenta ") +
                   rs.text(QStringLiteral("Nombre")));
    return *plain;
}

bool claveDisponible(const db::Recordset &cuenta)
{
    const QString nombre = cuenta.text(QStringLiteral("Nombre"));
    const Secrets::Unreadable sinClave =
        Secrets::whyUnreadable(cnBaseDatos(), nombre, cuenta.text(QStringLiteral("Clave")));
    if (sinClave.accounts.isEmpty())
        return true;
    // Said in a box when the database opened; here that the messages wait, once a cycle, with
    // the same cause and mend: what was true then may have changed since (a key shared, or
    // removed).
    const QString base = cnBaseDatos().path();
    msLog(QStringLiteral("Los mensajes de la Cuenta '") + nombre +
          QStringLiteral("' esperan en la Bandeja de Salida: su contraseña no se puede leer en "
                         "esta base de datos: ") +
          Secrets::unreadableCause(sinClave, base) + QStringLiteral(". Para enviarlos, ") +
          Secrets::unreadableMend(sinClave, base));
    return false;
}

QVariant saldoNumerico(const QString &saldo)
{
    const QString t = saldo.trimmed();
    bool ok = false;
    // " 42 " gives the integer 42; "12.5" fails here and gives 12.5 below; "abc" fails both and
    // throws.
    const qlonglong entero = t.toLongLong(&ok);
    if (ok)
        return entero;
    const double real = t.toDouble(&ok);
    if (ok)
        return real;
    lanzar(db::kCommandErrorNumber,
           QStringLiteral("Saldo no numérico en la respuesta: '") + saldo + QLatin1Char('\''));
}

// Unlike the balance and the mobile, the Remitente is always overwritten, even with an empty text.
void actualizarCuenta(db::Connection &cn, int canal, const QVariant &saldo,
                      const QString &remitente, const QString &movil)
{
    // A balance or a mobile the reply did not give leaves the one stored.
    cn.execute(QStringLiteral("Update canales set saldo=coalesce(?, saldo), Remitente=?, "
                              "movil=coalesce(nullif(?, ''), movil) Where canal = ?"),
               {saldo, remitente, movil, canal});
}

} // namespace quadrel
