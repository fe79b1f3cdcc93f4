// What the user is told of a database this user may not write or read where it is: what this
// user lacks, and the mend that keeps one database for all who share it.
#include "shell/mdoDB.h"

#include "runtime/DurableFile.h"
#include "shell/Secrets.h"
#include "shell/mdoDB_p.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kMismo = QStringLiteral(" Para trabajar con esta misma base de datos, como los demás "
                                      "usuarios que la comparten, ");

bool leer(const QString &path, struct stat *st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

QString nombreGrupo(gid_t g)
{
    const struct group *gr = ::getgrgid(g);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(g);
}

// A group named as its owner is that user's own: no one shares the file through it.
bool grupoDelDueno(const struct stat &st)
{
    const struct group *gr = ::getgrgid(st.st_gid);
    return gr && QString::fromLocal8Bit(gr->gr_name) == runtime::userName(st.st_uid);
}

// Whether this program's user is in the group now (a user added to it takes it at the next
// session).
bool enGrupo(gid_t g)
{
    if (::getegid() == g)
        return true;
    std::vector<gid_t> grupos(size_t(std::max(::getgroups(0, nullptr), 0)));
    const int n = ::getgroups(int(grupos.size()), grupos.data());
    return std::find(grupos.cbegin(), grupos.cbegin() + std::max(n, 0), g) !=
           grupos.cbegin() + std::max(n, 0);
}

// The mend through a group anyone may choose, for a database that has none of its own yet.
QString arregloGeneral(const QString &archivo, bool archivoFalta, const QString &carpeta,
                       bool carpetaFalta)
{
    if (archivoFalta && carpetaFalta)
        return QStringLiteral("sus dueños deben darle permiso de escritura en los dos: a todos "
                              "los usuarios del equipo (chmod 666 %1 y chmod 777 %2) o a un "
                              "grupo al que pertenezca este usuario (por ejemplo, chgrp oficina "
                              "%1 %2, chmod 660 %1 y chmod 770 %2).")
            .arg(archivo, carpeta);
    if (archivoFalta)
        return QStringLiteral("su dueño debe darle permiso de escritura: a todos los usuarios "
                              "del equipo (chmod 666 %1) o a un grupo al que pertenezca este "
                              "usuario (por ejemplo, chgrp oficina %1 y chmod 660 %1).")
            .arg(archivo);
    return QStringLiteral("el dueño de la carpeta debe darle permiso de escritura: a todos los "
                          "usuarios del equipo (chmod 777 %1) o a un grupo al que pertenezca este "
                          "usuario (por ejemplo, chgrp oficina %1 y chmod 770 %1).")
        .arg(carpeta);
}

// The mend for what this user lacks on the database file and its folder. A database shared
// through a group already is mended through that group: this user is added to it, and it is
// given what it lacks. Another group in its place, or a permission for every user, would shut
// out or widen past the users who share it now.
QString arregloPermisos(const QString &archivo, bool archivoFalta, const QString &carpeta,
                        bool carpetaFalta)
{
    struct stat fa = {};
    struct stat ca = {};
    if (!leer(archivo, &fa) || grupoDelDueno(fa) || !leer(carpeta, &ca))
        return arregloGeneral(archivo, archivoFalta, carpeta, carpetaFalta);
    const QString usuario = runtime::userName(::geteuid());
    QStringList pasos;
    QList<gid_t> anadido;
    auto anadir = [&](gid_t g) {
        if (enGrupo(g) || anadido.contains(g))
            return;
        anadido << g;
        pasos << QStringLiteral("un administrador del equipo debe añadir a este usuario ('%1') al "
                                "grupo '%2' (usermod -a -G %2 %1), y después este usuario debe "
                                "entrar de nuevo en su sesión")
                     .arg(usuario, nombreGrupo(g));
    };
    const QString grupo = nombreGrupo(fa.st_gid);
    anadir(fa.st_gid);
    if (archivoFalta && (fa.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        pasos << QStringLiteral("'%1', dueño del fichero, debe dar al grupo '%2' permiso de "
                                "escritura en él (chmod g+rw %3)")
                     .arg(runtime::userName(fa.st_uid), grupo, archivo);
    if (carpetaFalta) {
        const QString dueno = runtime::userName(ca.st_uid);
        const mode_t todo = S_IRGRP | S_IWGRP | S_IXGRP;
        if (ca.st_gid != fa.st_gid && grupoDelDueno(ca)) {
            pasos << QStringLiteral(
                         "'%1', dueño de la carpeta, debe darle el grupo '%2' de la base "
                         "de datos y permiso de escritura para ese grupo (chgrp %2 %3 y "
                         "chmod g+rwx %3)")
                         .arg(dueno, grupo, carpeta);
        } else {
            anadir(ca.st_gid);
            if ((ca.st_mode & todo) != todo)
                pasos << QStringLiteral("'%1', dueño de la carpeta, debe dar al grupo '%2' permiso "
                                        "de escritura en ella (chmod g+rwx %3)")
                             .arg(dueno, nombreGrupo(ca.st_gid), carpeta);
        }
    }
    if (pasos.isEmpty())
        return QStringLiteral("este usuario ya está en el grupo '%1', que puede escribir en ella: "
                              "compruebe que la carpeta no está en un disco o una carpeta "
                              "compartida de solo lectura.")
            .arg(grupo);
    return pasos.join(QStringLiteral("; ")) + QLatin1Char('.');
}

} // namespace

QString mdodb::arregloCarpetaPorGrupo(const QString &carpeta, bool escribir)
{
    struct stat ca = {};
    if (!leer(carpeta, &ca) || grupoDelDueno(ca))
        return {};
    const QString grupo = nombreGrupo(ca.st_gid);
    QStringList pasos;
    if (!enGrupo(ca.st_gid))
        pasos << QStringLiteral("un administrador del equipo debe añadir a este usuario ('%1') al "
                                "grupo '%2' (usermod -a -G %2 %1), y después este usuario debe "
                                "entrar de nuevo en su sesión")
                     .arg(runtime::userName(::geteuid()), grupo);
    const mode_t falta = escribir ? S_IRGRP | S_IWGRP | S_IXGRP : S_IXGRP;
    if ((ca.st_mode & falta) != falta)
        pasos << (escribir ? QStringLiteral("'%1', dueño de la carpeta, debe dar al grupo '%2' "
                                            "permiso de entrada y de escritura en ella (chmod "
                                            "g+rwx %3)")
                           : QStringLiteral("'%1', dueño de la carpeta, debe dar al grupo '%2' "
                                            "permiso de entrada en ella (chmod g+x %3)"))
                     .arg(runtime::userName(ca.st_uid), grupo, carpeta);
    return pasos.isEmpty() ? QString() : pasos.join(QStringLiteral("; ")) + QLatin1Char('.');
}

namespace {

// Whether a copy of the database would be a database apart, sending nothing the original
// sends: one of this user's own that no one else may write, so that nobody puts a message in its
// outbox after the copy is taken.
bool copiaAparte(const QString &archivo)
{
    struct stat fa = {};
    return leer(archivo, &fa) && fa.st_uid == ::geteuid() && !(fa.st_mode & (S_IWGRP | S_IWOTH));
}

} // namespace

QString TextoSoloLectura(const SondeoBaseDatos &sondeo)
{
    const QString archivo = sondeo.ruta;
    const QString carpeta = QFileInfo(sondeo.ruta).absolutePath();
    QString texto = sondeo.motivo;
    if (sondeo.archivoSoloLectura && sondeo.carpetaSoloLectura)
        texto += QStringLiteral("\r\n\r\nEste usuario no puede escribir en el fichero %1 ni en "
                                "su carpeta %2, donde el programa guarda junto a la base de datos "
                                "lo que necesita para trabajar con ella.")
                     .arg(archivo, carpeta);
    else if (sondeo.archivoSoloLectura)
        texto +=
            QStringLiteral("\r\n\r\nEste usuario no puede escribir en el fichero %1.").arg(archivo);
    else
        texto += QStringLiteral("\r\n\r\nEste usuario no puede escribir en la carpeta %1, donde "
                                "el programa guarda junto a la base de datos lo que necesita para "
                                "trabajar con ella.")
                     .arg(carpeta);
    texto += kMismo + arregloPermisos(archivo, sondeo.archivoSoloLectura, carpeta,
                                      sondeo.carpetaSoloLectura || !sondeo.archivoSoloLectura);
    // A copy would be another database: whatever its outbox holds, or comes to hold in the
    // original before the copy is taken, would go from both. Without a key this user may read,
    // it would open none of the accounts' passwords.
    if (sondeo.enBandeja == 0) {
        if (!copiaAparte(archivo))
            return texto;
        const QString sinCopia = Secrets::copyWouldNotServeText(archivo);
        if (!sinCopia.isEmpty())
            return texto + sinCopia;
        return texto + QStringLiteral("\r\n\r\nSi prefiere trabajar aparte, copie el fichero "
                                      "junto con su fichero de clave a una carpeta en la que "
                                      "pueda escribir y selecciónelo: la copia será otra base de "
                                      "datos, y lo que se haga en una no se verá en la otra.");
    }
    if (sondeo.enBandeja == 1)
        return texto + QStringLiteral("\r\n\r\nNo trabaje con una copia del fichero: sería otra "
                                      "base de datos, y el mensaje de su Bandeja de Salida se "
                                      "enviaría una segunda vez, desde la copia y desde esta.");
    if (sondeo.enBandeja > 1)
        return texto + QStringLiteral("\r\n\r\nNo trabaje con una copia del fichero: sería otra "
                                      "base de datos, y los %1 mensajes de su Bandeja de Salida se "
                                      "enviarían una segunda vez, desde la copia y desde esta.")
                           .arg(sondeo.enBandeja);
    return texto + QStringLiteral("\r\n\r\nNo trabaje con una copia del fichero: sería otra base "
                                  "de datos, y los mensajes de su Bandeja de Salida se enviarían "
                                  "una segunda vez, desde la copia y desde esta.");
}

QString TextoNoLegible(const QString &path)
{
    struct stat fa = {};
    const QString dueno = leer(path, &fa) ? runtime::userName(fa.st_uid) : QString();
    const QString carpeta = QFileInfo(path).absolutePath();
    const bool carpetaFalta =
        ::faccessat(AT_FDCWD, QFile::encodeName(carpeta).constData(), W_OK | X_OK, AT_EACCESS) != 0;
    return QStringLiteral("El usuario '%1', que usa este programa, no puede leer el fichero de la "
                          "base de datos %2, que es del usuario '%3'.")
               .arg(runtime::userName(::geteuid()), path, dueno) +
           kMismo + arregloPermisos(path, true, carpeta, carpetaFalta);
}
