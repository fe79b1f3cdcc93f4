#include "shell/Secrets_p.h"

#include "runtime/DatabaseLock.h"
#include "runtime/DurableFile.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "shell/mdoMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// What the user is told of a key that does not serve: the cause, and a mend that can be done.
namespace Secrets::detail {

// A key file of this user's that this user may not read: its owner took the read permission
// away (or a restore lost it), and only giving it back mends it; another program of his would
// read it no better.
bool ownUnreadable(const KeyFile &k)
{
    return k.problem == KeyProblem::OtherUser && k.owner == ::geteuid();
}

QString ownMend(const QString &place)
{
    return QStringLiteral("devuelva a ese fichero su permiso de lectura (chmod 600 %1), o "
                          "restáurelo de la copia de seguridad.")
        .arg(place);
}

} // namespace Secrets::detail

namespace Secrets {

bool userReaches(uid_t uid, const QString &folder)
{
    if (uid == 0)
        return true;
    const struct passwd *pw = ::getpwuid(uid);
    std::vector<gid_t> grupos;
    if (pw) {
        int n = 32;
        grupos.resize(size_t(n));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, grupos.data(), &n) < 0) {
            grupos.resize(size_t(n));
            ::getgrouplist(pw->pw_name, pw->pw_gid, grupos.data(), &n);
        }
        grupos.resize(size_t(std::max(n, 0)));
    }
    QString camino = QFileInfo(folder).absoluteFilePath();
    // Every folder from the root down to this one lets the user through.
    for (;;) {
        struct stat st = {};
        if (::stat(QFile::encodeName(camino).constData(), &st) != 0)
            return false;
        // A group the machine's list does not name cannot be told apart: its bits count too.
        const bool miembro = std::find(grupos.cbegin(), grupos.cend(), st.st_gid) != grupos.cend();
        const mode_t paso = st.st_uid == uid        ? S_IXUSR
                            : miembro               ? S_IXGRP
                            : ::getgrgid(st.st_gid) ? S_IXOTH
                                                    : S_IXGRP | S_IXOTH;
        if (!(st.st_mode & paso))
            return false;
        const QString arriba = QFileInfo(camino).absolutePath();
        if (arriba == camino)
            return true;
        camino = arriba;
    }
}

QString ownerOpensOnceMend(uid_t owner, const QString &databasePath, const QString &alternative)
{
    const QString quien = runtime::userName(owner);
    const QString carpeta = QFileInfo(databasePath).absolutePath();
    const QString abrir =
        QStringLiteral("'%1' debe abrir el programa una vez con esta base de datos, después de "
                       "cerrarla en este programa (solo un programa puede tenerla abierta)")
            .arg(quien);
    if (!userReaches(owner, carpeta))
        return QStringLiteral("'%1' no puede entrar en la carpeta %2, donde está la base de datos: "
                              "un administrador del equipo debe darle acceso a esa carpeta. "
                              "Después, ")
                   .arg(quien, carpeta) +
               abrir + QStringLiteral(".");
    return abrir + (alternative.isEmpty() ? QString() : QStringLiteral(", o ") + alternative) +
           QStringLiteral(".");
}

} // namespace Secrets

namespace Secrets::detail {

// What the user `owner` of a key this user cannot read does for it. The program gives the key
// the database's access only once it knows it for the database's own, so no one is told to widen
// it by hand: a key of more than one name may be another database's too.
QString otherUserMend(uid_t owner, bool otherNames, const QString &databasePath)
{
    QString out = Secrets::ownerOpensOnceMend(owner, databasePath, {});
    if (otherNames) {
        out.chop(1);
        out += QStringLiteral(": su programa dirá qué clave es ese fichero. Nadie debe darle más "
                              "permisos: un fichero de más de un nombre puede ser también la "
                              "clave de otra base de datos.");
    }
    return out;
}

// What a key of this user's place that this user cannot read is said to be: never "its key",
// which the program cannot tell.
QString claveAjena(const QString &place, const QString &owner, bool otherNames)
{
    return QStringLiteral("el fichero de clave que la acompaña (%1) es del usuario '%2', y el "
                          "usuario '%3', que usa este programa, no puede leerlo")
               .arg(place, owner, runtime::userName(::geteuid())) +
           (otherNames ? QStringLiteral("; tiene más de un nombre, y puede ser también la clave "
                                        "de otra base de datos")
                       : QString());
}

// Why a password cannot be sealed under the key at `place`, for the user.
QString keyCause(const KeyFile &k, const QString &place)
{
    if (ownUnreadable(k))
        return QStringLiteral("el fichero de clave que acompaña a esta base de datos (%1) es de "
                              "este mismo usuario, que no tiene permiso para leerlo.")
            .arg(place);
    switch (k.problem) {
    case KeyProblem::OtherUser:
        return claveAjena(place, runtime::userName(k.owner), k.otherNames) + QLatin1Char('.');
    case KeyProblem::Stranger:
        return QStringLiteral("el fichero de clave que acompaña a esta base de datos (%1) no es "
                              "el suyo, pues no abre ninguna de sus contraseñas.")
            .arg(place);
    case KeyProblem::Missing:
        return QStringLiteral("falta el fichero de la clave de esta base de datos (%1), y solo "
                              "puede crearlo un usuario que pueda escribir en la base de datos.")
            .arg(place);
    default:
        return QStringLiteral("el fichero de la clave de esta base de datos (%1) está dañado o "
                              "no es un fichero.")
            .arg(place);
    }
}

// The cause, and what mends it.
KeyError keyError(const KeyFile &k, const QString &place)
{
    QString arreglo;
    if (ownUnreadable(k))
        arreglo = QStringLiteral(" Para guardarla, ") + ownMend(place);
    else if (k.problem == KeyProblem::OtherUser)
        arreglo = QStringLiteral(" Para guardarla, ") +
                  otherUserMend(k.owner, k.otherNames, place.chopped(kClaveSufijo.size()));
    else if (k.problem != KeyProblem::Missing)
        arreglo = QStringLiteral(" Restaure de la copia de seguridad la base de datos junto con "
                                 "su fichero de clave; si no tiene esa copia, aparte ese fichero "
                                 "(muévalo a otra carpeta) y guarde de nuevo la Cuenta.");
    return KeyError(kNoSeGuarda + keyCause(k, place) + arreglo);
}

// The cause alone, for a line of the log that says what could not be done.
QString sinPrefijo(const KeyError &e)
{
    return e.text().startsWith(kNoSeGuarda) ? e.text().mid(kNoSeGuarda.size()) : e.text();
}

KeyError cannotWrite(const QString &place)
{
    return KeyError(kNoSeGuarda +
                    QStringLiteral("no se ha podido crear el fichero de la clave de esta base de "
                                   "datos (%1). Compruebe que este usuario puede escribir en su "
                                   "carpeta y que queda espacio en el disco.")
                        .arg(place));
}

} // namespace Secrets::detail

using namespace Secrets::detail;
using Secrets::KeyError;
using Secrets::KeyProblem;

namespace {

// The cause, and the mend that works for it, as the box at opening says them.
std::pair<QString, QString> causeAndMend(const Secrets::Unreadable &u, const QString &databasePath)
{
    const bool una = u.accounts.size() == 1;
    // The key the database's values are read with: beside another name of its file, when the
    // one beside this name is not its own.
    const QString clave = keyPlace(databasePath);
    const QString guardo = una ? QStringLiteral("guardó") : QStringLiteral("guardaron");
    const QString escribir =
        una ? QStringLiteral("abra \"Cuentas\", edite la Cuenta y escriba de nuevo su contraseña.")
            : QStringLiteral("abra \"Cuentas\", edite cada Cuenta y escriba de nuevo su "
                             "contraseña.");
    const QString restaurar =
        QStringLiteral("restaure de la copia de seguridad la base de datos junto con su "
                       "fichero de clave; si no tiene esa copia, aparte ese fichero (muévalo a "
                       "otra carpeta) y ") +
        escribir;
    QString causa;
    QString arreglo = escribir;
    switch (u.problem) {
    case KeyProblem::OtherUser:
        if (u.ownKey) {
            causa = QStringLiteral("el fichero de clave que la acompaña (%1) es de este mismo "
                                   "usuario, que no tiene permiso para leerlo")
                        .arg(clave);
            arreglo = ownMend(clave);
            break;
        }
        causa = claveAjena(clave, u.keyOwner, u.keyOtherNames);
        arreglo = otherUserMend(u.keyOwnerId, u.keyOtherNames, databasePath);
        break;
    case KeyProblem::Damaged:
        causa = QStringLiteral(
                    "el fichero de clave que la acompaña (%1) está dañado o no es un fichero")
                    .arg(clave);
        arreglo = restaurar;
        break;
    case KeyProblem::Stranger:
        causa = QStringLiteral("el fichero de clave que la acompaña (%1) no es el suyo, pues "
                               "no abre ninguna de sus contraseñas")
                    .arg(clave);
        arreglo = restaurar;
        break;
    case KeyProblem::OtherKey:
        causa = QStringLiteral("se %1 con otra clave, no con la del fichero %2 que la acompaña")
                    .arg(guardo, clave);
        break;
    default:
        causa = QStringLiteral("falta la clave con la que se %1 (el fichero %2, que acompaña a "
                               "la base de datos en sus copias)")
                    .arg(guardo, clave);
        break;
    }
    if (!u.mayWrite && u.problem != KeyProblem::OtherUser) {
        // This user can mend nothing: the one who may write the database can.
        const QString deNuevo =
            una ? QStringLiteral("escribir de nuevo la contraseña de la Cuenta en \"Cuentas\".")
                : QStringLiteral("escribir de nuevo la contraseña de cada Cuenta en \"Cuentas\".");
        arreglo = QStringLiteral("un usuario que pueda escribir en la base de datos debe ") +
                  (u.problem == KeyProblem::Damaged || u.problem == KeyProblem::Stranger
                       ? QStringLiteral("restaurar de la copia de seguridad la base de datos "
                                        "junto con su fichero de clave, o apartar ese fichero y ")
                       : QString()) +
                  deNuevo;
    }
    return {causa, arreglo};
}

QString quotedAccounts(const Secrets::Unreadable &u)
{
    QStringList quoted;
    for (const QString &a : u.accounts)
        quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

} // namespace

namespace Secrets {

QString unreadableCause(const Unreadable &u, const QString &databasePath)
{
    return causeAndMend(u, databasePath).first;
}

QString unreadableMend(const Unreadable &u, const QString &databasePath)
{
    return causeAndMend(u, databasePath).second;
}

QString unreadableAccountsText(const Unreadable &u, const QString &databasePath)
{
    const auto [causa, arreglo] = causeAndMend(u, databasePath);
    const QString cabeza =
        u.accounts.size() == 1
            ? QStringLiteral("No se puede leer la contraseña de la Cuenta %1 en esta base de "
                             "datos: ")
            : QStringLiteral("No se pueden leer las contraseñas de las Cuentas %1 en esta base "
                             "de datos: ");
    return cabeza.arg(quotedAccounts(u)) + causa +
           QStringLiteral(".\r\n\r\nSus mensajes quedan en la Bandeja de Salida sin enviar. Para "
                          "enviarlos, ") +
           arreglo;
}

Unreadable whyUnreadable(db::Connection &c, const QString &account, const QString &stored)
{
    Unreadable out;
    if (decrypt(stored, c.path()))
        return out;
    out.accounts << account;
    out.mayWrite = mayWrite(c);
    // Read as it stands: what is told changes nothing at the key's place.
    KeyFile k = readKeyFile(keyPlace(c.path()));
    if (k.problem == KeyProblem::None) {
        QStringList sealed;
        try {
            sealed = sealedValues(c);
        } catch (const db::Error &) {
        }
        k.problem = opensAny(k.key, sealed) ? KeyProblem::OtherKey : KeyProblem::Stranger;
    }
    out.problem = k.problem;
    if (k.problem == KeyProblem::OtherUser) {
        out.keyOwner = runtime::userName(k.owner);
        out.keyOwnerId = k.owner;
        out.keyOtherNames = k.otherNames;
        out.ownKey = ownUnreadable(k);
    }
    return out;
}

QString unreadablePasswordText(const Unreadable &u, const QString &databasePath,
                               const QString &para)
{
    const auto [causa, arreglo] = causeAndMend(u, databasePath);
    return QStringLiteral("No se puede leer la contraseña de la Cuenta %1 en esta base de datos: ")
               .arg(quotedAccounts(u)) +
           causa + QStringLiteral(". Para ") + para + QStringLiteral(", ") + arreglo;
}

} // namespace Secrets

namespace Secrets {

QString keptReplyClosedText(const QString &databasePath, const QString &file, uid_t owner)
{
    const QString quien = runtime::userName(owner);
    const QString dar = QStringLiteral("dar a ese fichero el grupo y los permisos de la base de "
                                       "datos");
    const QString arreglo =
        owner == ::geteuid()
            ? QStringLiteral("dé a ese fichero el grupo y los permisos de la base de datos.")
            : ownerOpensOnceMend(owner, databasePath, dar);
    return QStringLiteral("No se envía nada desde la base de datos %1: la respuesta de la "
                          "plataforma a un envío que ya aceptó está guardada en el fichero %2, "
                          "que es del usuario '%3', y el usuario '%4', que usa este programa, "
                          "no puede leerlo. Hasta leerla, sus mensajes no se envían de nuevo, y "
                          "la Bandeja de Salida no se puede modificar.\r\n\r\nPara enviar, ")
               .arg(databasePath, file, quien, runtime::userName(::geteuid())) +
           arreglo;
}

QString copyWouldNotServeText(const QString &databasePath)
{
    const KeyProblem p = readKeyFile(keyPlace(databasePath)).problem;
    if (p == KeyProblem::None || p == KeyProblem::Missing)
        return {};
    return QStringLiteral("\r\n\r\nNo le serviría una copia del fichero: este usuario no puede "
                          "leer el fichero de clave que acompaña a la base de datos, y en la "
                          "copia no se podrían leer las contraseñas de sus Cuentas.");
}

QString sideFileMend(uid_t owner, const QString &folder)
{
    const QString quien = runtime::userName(owner);
    if (owner == ::geteuid())
        return QStringLiteral("dé a ese fichero el grupo y los permisos de la base de datos.");
    // Its owner can do neither where he cannot reach the folder.
    if (!userReaches(owner, folder))
        return QStringLiteral("'%1' no puede entrar en la carpeta %2: un administrador del "
                              "equipo debe darle acceso a ella, y después '%1' debe abrir el "
                              "programa una vez con esta base de datos.")
            .arg(quien, folder);
    return QStringLiteral("'%1' debe abrir el programa una vez con esta base de datos, o dar a "
                          "ese fichero el grupo y los permisos de la base de datos.")
        .arg(quien);
}

} // namespace Secrets
