#include "shell/mdoDB.h"

#include "runtime/DurableFile.h"
#include "runtime/ProgramFolder.h"
#include "runtime/db.h"
#include "shell/Secrets.h"
#include "shell/mdoDB_p.h"
#include "shell/mdoMain.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tables and columns every file of this program has had since its first version: a file
// without them is another program's, whatever else it holds, and the upgrade leaves it alone.
const char *const kColumnasBase[] = {
    "canales.canal",      "canales.nombre",  "canales.maxmen",     "canales.host",
    "canales.puerto",     "canales.usuario", "canales.clave",      "canales.saldo",
    "canales.principal",  "abonados.codigo", "abonados.alias",     "abonados.comentario",
    "abonados.canal",     "grupos.grupo",    "grupos.nombre",      "abogrup.abonado",
    "abogrup.grupo",      "envios.id",       "envios.registro",    "envios.canal",
    "envios.abonado",     "envios.mensaje",  "envios.intento",     "henvios.abonado",
    "henvios.registro",   "henvios.mensaje", "henvios.resultado",  "henvios.canal",
    "menpro.mensaje",     "menpro.texto",    "automaticos.codigo", "automaticos.nombre",
    "aboauto.automatico", "aboauto.abonado", "aboauto.mensaje"};

// The small tables the program reads first, checked page by page on every probe; the large
// ones only before an upgrade, where the cost does not matter.
const char *const kTablasRevisadas[] = {"Canales", "Automaticos", "opciones", "Grupos", "MenPro"};

bool danado(const db::Error &e)
{
    const int primary = e.engineCode() & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString textoDanado(const QString &path)
{
    return QStringLiteral("El fichero de base de datos está incompleto o dañado: ") + path;
}

// "ok" from an integrity check of one table, or of the whole file when none is named.
bool sinDanos(db::Connection &c, const QString &tabla = {})
{
    const QString sql = tabla.isEmpty() ? QStringLiteral("PRAGMA quick_check(1)")
                                        : QStringLiteral("PRAGMA quick_check(\"%1\")").arg(tabla);
    return c.scalar(sql).toString() == QLatin1String("ok");
}

// Why a database no program holds cannot be read here, when the cause is a file SQLite keeps
// beside it (its log) that this user may not open: a program that ended without closing the
// database left it, made before its user's program gave such files the database's access, or
// changed since. Empty when there is none.
QString ladoCerrado(const QString &path)
{
    const QString propia = QFileInfo(path).canonicalFilePath();
    if (propia.isEmpty())
        return {};
    for (const char *sufijo : {"-wal", "-shm"}) {
        const QString lado = propia + QLatin1String(sufijo);
        const QByteArray nombre = QFile::encodeName(lado);
        struct stat st = {};
        if (::lstat(nombre.constData(), &st) != 0 ||
            ::faccessat(AT_FDCWD, nombre.constData(), R_OK | W_OK, AT_EACCESS) == 0)
            continue;
        const QString arreglo = Secrets::sideFileMend(st.st_uid, QFileInfo(propia).absolutePath());
        return QStringLiteral("La base de datos %1 no se puede abrir: el fichero %2, que el "
                              "programa deja junto a ella mientras la usa, es del usuario '%3', "
                              "y el usuario '%4', que usa este programa, no puede abrir ese "
                              "fichero. Ningún programa tiene abierta la base de datos.\r\n\r\n"
                              "Para usarla, ")
                   .arg(path, lado, runtime::userName(st.st_uid), runtime::userName(::geteuid())) +
               arreglo;
    }
    return {};
}

// Why a database cannot even be looked at here, when a folder on its way is one this user may
// not enter: which folder, whose, and the mend. Whether the file is there cannot be known from
// here, so it is never said missing. Empty when the way is open.
QString carpetaCerrada(const QString &path)
{
    struct stat st = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != EACCES)
        return {};
    const QFileInfo info(path);
    const QString suya = info.absolutePath();
    // From the root down: the first folder shut is the one to open, its owner the one to ask.
    QStringList camino;
    for (QString carpeta = suya; !carpeta.isEmpty();) {
        camino.prepend(carpeta);
        const QString arriba = QFileInfo(carpeta).path();
        if (arriba == carpeta)
            break;
        carpeta = arriba;
    }
    for (const QString &carpeta : camino) {
        const QByteArray nombre = QFile::encodeName(carpeta);
        if (::faccessat(AT_FDCWD, nombre.constData(), X_OK, AT_EACCESS) == 0)
            continue;
        struct stat c = {};
        const bool conDueno = ::stat(nombre.constData(), &c) == 0;
        const QString dueno = conDueno ? runtime::userName(c.st_uid) : QString();
        QString texto = QStringLiteral("La base de datos %1 no se puede abrir: este usuario no "
                                       "puede entrar en la carpeta %2")
                            .arg(path, carpeta);
        if (conDueno)
            texto += QStringLiteral(", que es del usuario '%1'").arg(dueno);
        texto += QStringLiteral(".\r\n\r\nPara trabajar con esta base de datos, ");
        if (conDueno && c.st_uid == ::geteuid())
            return texto + (carpeta == suya
                                ? QStringLiteral("dé a esa carpeta permiso de entrada y de "
                                                 "escritura (chmod u+rwx %1).")
                                : QStringLiteral("dé a esa carpeta permiso de entrada (chmod u+x "
                                                 "%1)."))
                               .arg(carpeta);
        // A folder shared through a group already is opened through that group: another group
        // would shut its members out.
        if (const QString grupo = mdodb::arregloCarpetaPorGrupo(carpeta, carpeta == suya);
            !grupo.isEmpty())
            return texto + QStringLiteral("como los demás usuarios que la comparten, ") + grupo;
        // The database's own folder takes the journal SQLite writes beside it: entering it is not
        // enough there.
        return texto +
               (carpeta == suya
                    ? QStringLiteral("como los demás usuarios que la comparten, el dueño de la "
                                     "carpeta debe darle permiso para entrar en ella y escribir: "
                                     "a todos los usuarios del equipo (chmod 777 %1) o a un grupo "
                                     "al que pertenezca este usuario (por ejemplo, chgrp oficina "
                                     "%1 y chmod 770 %1).")
                    : QStringLiteral("como los demás usuarios que la comparten, el dueño de esa "
                                     "carpeta debe darle permiso para entrar en ella: a todos los "
                                     "usuarios del equipo (chmod o+x %1) o a un grupo al que "
                                     "pertenezca este usuario (por ejemplo, chgrp oficina %1 y "
                                     "chmod g+x %1)."))
                   .arg(carpeta);
    }
    return {};
}

} // namespace

SondeoBaseDatos msSondearBaseDatos(const QString &path)
{
    using enum EstadoBaseDatos;
    if (const QString cerrada = carpetaCerrada(path); !cerrada.isEmpty())
        return {LadoCerrado, cerrada};
    const QFileInfo info(path);
    const bool escribible = runtime::isWritable(info);
    const bool carpetaEscribible = runtime::isWritable(QFileInfo(info.absolutePath()));
    const QString motivoSoloLectura =
        escribible ? QStringLiteral("La carpeta de la base de datos es de solo lectura: ") +
                         info.absolutePath()
                   : QStringLiteral("La base de datos es de solo lectura: ") + path;
    auto soloLectura = [&](qint64 enBandeja) {
        return SondeoBaseDatos{SoloLectura, motivoSoloLectura,  info.absoluteFilePath(),
                               !escribible, !carpetaEscribible, enBandeja};
    };

    // The open database is read through its own connection: a second one would open and close
    // its files beside SQLite's, which is no file dialog's or probe's to do.
    const bool abierta = EsBaseDatosAbierta(path);
    db::Connection propia;
    db::Connection &probe = abierta ? cnBaseDatos() : propia;
    QString motivo;
    db::OpenFailure failure = db::OpenFailure::None;
    if (!abierta && !probe.open(path, db::kModeRead, &motivo, &failure)) {
        if (BaseDatosAbiertaEnOtroPrograma(path))
            return {EnOtroPrograma, TextoAbiertaEnOtroPrograma(path)};
        if (const QString cerrado = ladoCerrado(path); !cerrado.isEmpty())
            return {LadoCerrado, cerrado};
        if (info.isFile() &&
            ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK, AT_EACCESS) != 0)
            return {Inservible, TextoNoLegible(path)};
        // Without a journal of its own SQLite may not read a file in a folder nobody writes.
        const bool porEscritura = failure == db::OpenFailure::Other ||
                                  failure == db::OpenFailure::ReadOnlyFile ||
                                  failure == db::OpenFailure::ReadOnlyFolder;
        if (porEscritura && (!escribible || !carpetaEscribible))
            return soloLectura(-1);
        return {Inservible, motivo};
    }
    try {
        QSet<QString> columnas;
        const db::Recordset rs =
            probe.query(QStringLiteral("SELECT m.name || '.' || p.name FROM sqlite_master m, "
                                       "pragma_table_info(m.name) p WHERE m.type = 'table'"));
        for (const QVariantList &row : rs.rows())
            columnas.insert(row.at(0).toString().toLower());
        for (const char *columna : kColumnasBase) {
            if (!columnas.contains(QLatin1String(columna)))
                return {Inservible,
                        QStringLiteral("El fichero no es una base de datos de Corvane Dadovezo: ") +
                            path};
        }
        for (const char *tabla : kTablasRevisadas) {
            const QString nombre = QLatin1String(tabla);
            const QString prefijo = nombre.toLower() + QLatin1Char('.');
            const bool existe =
                std::any_of(columnas.cbegin(), columnas.cend(),
                            [&](const QString &c) { return c.startsWith(prefijo); });
            if (existe && !sinDanos(probe, nombre))
                return {Inservible, textoDanado(path)};
        }

        EstadoBaseDatos estado = Valida;
        // The columns the upgrade adds; whether each statement runs is all that matters.
        for (const char *sql :
             {"Select Remitente,remopc,tini,tfin,imptextos,movil from Canales where Principal=1",
              "SELECT * FROM Automaticos WHERE tareaProgramada=1", "SELECT crem FROM HEnvios"}) {
            try {
                probe.scalar(QLatin1String(sql));
            } catch (const db::Error &e) {
                if (danado(e))
                    throw;
                estado = Antigua;
            }
        }
        // An upgrade rewrites whole tables: every page has to be sound first.
        if (estado == Antigua && !sinDanos(probe))
            return {Inservible, textoDanado(path)};
        if (!escribible || !carpetaEscribible) {
            qint64 enBandeja = -1;
            try {
                enBandeja =
                    probe.scalar(QStringLiteral("SELECT count(*) FROM envios")).toLongLong();
            } catch (const db::Error &) {
            }
            return soloLectura(enBandeja);
        }
        return {estado, {}};
    } catch (const db::Error &e) {
        if (!danado(e) && BaseDatosAbiertaEnOtroPrograma(path))
            return {EnOtroPrograma, TextoAbiertaEnOtroPrograma(path)};
        if (const QString cerrado = danado(e) ? QString() : ladoCerrado(path); !cerrado.isEmpty())
            return {LadoCerrado, cerrado};
        return {Inservible, danado(e) ? textoDanado(path) : e.description()};
    }
}

bool EsBaseDatosValida(const QString &path)
{
    return msSondearBaseDatos(path).estado == EstadoBaseDatos::Valida;
}
