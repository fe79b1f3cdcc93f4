#include "shell/mdoImport_p.h"

#include "runtime/Causas.h"
#include "runtime/Clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The import's working copies, each its own and locked while it is read, and the record of the
// exchange files whose lines are stored, with what a stopped import left of both.

namespace importacion {

// An exchange file's identity: a file written again, even with the same lines, is another.
QString huella(const QFileInfo &origen, const QByteArray &sha1)
{
    return QString::number(origen.size()) + QLatin1Char(':') +
           QString::number(origen.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') +
           QString::fromLatin1(sha1);
}

QByteArray sha1De(const QString &ruta)
{
    QFile f(ruta);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return hash.result().toHex();
}

namespace {

// Working copies an import is reading now; no other import may take them for leftovers. Imports
// run on workers: the set is theirs under its mutex.
QSet<QString> &copiasEnUso()
{
    static QSet<QString> enUso;
    return enUso;
}
std::mutex &mutexCopias()
{
    static std::mutex m;
    return m;
}

// A working copy stays open and locked while its import reads it: another program that works in
// this folder (on another database) sees that it is no leftover. Lock-free file systems make this
// a hint only; the names alone keep the copies apart.
bool bloquearCopia(QFile &copia)
{
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(copia.handle(), F_OFD_SETLK, &l) == 0;
}

bool copiaEnUso(const QString &copia)
{
    {
        const std::lock_guard lock(mutexCopias());
        if (copiasEnUso().contains(copia))
            return true;
    }
    const int fd = ::open(QFile::encodeName(copia).constData(), O_RDONLY | O_CLOEXEC);
    // One that cannot even be looked at (another user's) is left to its owner's program.
    if (fd < 0)
        return errno != ENOENT;
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool bloqueada = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return bloqueada;
}

QString raizCopia()
{
    return QStringLiteral("Import_") +
           runtime::Clock::instance().now().toString(QStringLiteral("yyMMddHHmmss")) +
           QLatin1Char('_');
}

bool borrarCopia(const QString &copia)
{
    QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
    return QFile::remove(copia);
}

// What an automatic import left behind when it was stopped: the files of imports whose lines
// are stored go now, and so do working copies no import is reading. False when this exchange
// file was imported already but cannot be removed: it is not imported again.
} // namespace

bool recuperarImportaciones(db::Connection &cn, const QString &ruta, const QString &carpeta,
                            QStringList &log)
{
    AsegurarTablasEstado(cn);
    const QString origenBuscado = QFileInfo(ruta).absoluteFilePath();
    bool importado = false;
    bool enDisco = false;
    const db::Recordset hechas =
        cn.query(QStringLiteral("select Copia, Origen, Huella from Importaciones"));
    // The working files of imports under way are theirs until they end.
    QSet<QString> enCurso;
    for (const EnCurso &e : importacionesEnCurso(cn))
        enCurso.insert(QFileInfo(e.ruta(carpeta)).absoluteFilePath());
    for (const QVariantList &fila : hechas.rows()) {
        const QString copia = carpeta + QLatin1Char('/') + fila.at(0).toString();
        const QString origen = fila.at(1).toString();
        const bool suya = enCurso.contains(QFileInfo(copia).absoluteFilePath());
        if (!suya && QFileInfo::exists(copia) && !copiaEnUso(copia))
            borrarCopia(copia);
        const QFileInfo info(origen);
        if (info.isFile() && huella(info, sha1De(origen)) == fila.at(2).toString()) {
            // A stopped run may have left its lines where a power cut still undoes them.
            if (!enDisco) {
                cn.syncToDisk();
                enDisco = true;
            }
            QFile f(origen);
            if (!f.remove()) {
                if (origen == origenBuscado) {
                    log << QStringLiteral("El fichero ") + origen +
                               QStringLiteral(" ya se importó y no se puede borrar :: ") +
                               runtime::causaDeFichero(f);
                    importado = true;
                }
                continue;
            }
        }
        cn.execute(QStringLiteral("delete from Importaciones where Copia = ?"), {fila.at(0)});
    }
    // Older versions named their copies by the second alone.
    static const QRegularExpression nombreCopia(QStringLiteral(R"(^Import_\d{12}(_\d+)?\.txt$)"));
    const QStringList copias =
        QDir(carpeta).entryList({QStringLiteral("Import_*.txt")}, QDir::Files | QDir::Hidden);
    for (const QString &nombre : copias) {
        const QString copia = carpeta + QLatin1Char('/') + nombre;
        const QString absoluta = QFileInfo(copia).absoluteFilePath();
        if (nombreCopia.match(nombre).hasMatch() && absoluta != origenBuscado &&
            !enCurso.contains(absoluta) && !copiaEnUso(copia))
            borrarCopia(copia);
    }
    return !importado;
}

// The import's private working copy of a file, in the program folder: "Import_", the moment to
// the second and a number. Two imports may start in the same second: each creates a name that is
// not there yet, so neither takes, overwrites or removes the other's copy. The name, or why there
// is no copy.
std::optional<Copia> crearCopia(const QString &ruta, const QString &carpeta, QString &error)
{
    QFile fuente(ruta);
    if (!fuente.open(QIODevice::ReadOnly)) {
        error = runtime::causaDeFichero(fuente);
        return std::nullopt;
    }
    const QString raiz = raizCopia();
    for (int n = 1; n <= 1000; ++n) {
        const QString nombre = raiz + QString::number(n) + QStringLiteral(".txt");
        auto fichero = std::make_unique<QFile>(carpeta + QLatin1Char('/') + nombre);
        QFile &copia = *fichero;
        if (!copia.open(QIODevice::ReadWrite | QIODevice::NewOnly,
                        QFile::ReadOwner | QFile::WriteOwner)) {
            if (QFileInfo::exists(copia.fileName()))
                continue;
            error = runtime::causaDeFichero(copia);
            return std::nullopt;
        }
        // A short write says only that the disk took less: what is left is written again,
        // which fails with the reason.
        auto escribir = [&copia](const QByteArray &bloque) {
            for (qint64 hecho = 0; hecho < bloque.size();) {
                const qint64 n = copia.write(bloque.constData() + hecho, bloque.size() - hecho);
                if (n <= 0)
                    return false;
                hecho += n;
            }
            return true;
        };
        bool entera = true;
        QByteArray bloque;
        while (entera && !(bloque = fuente.read(1 << 16)).isEmpty())
            entera = escribir(bloque);
        entera = entera && fuente.error() == QFileDevice::NoError && copia.flush();
        if (!entera) {
            error = fuente.error() != QFileDevice::NoError ? runtime::causaDeFichero(fuente)
                                                           : runtime::causaDeFichero(copia);
            copia.close();
            borrarCopia(copia.fileName());
            return std::nullopt;
        }
        bloquearCopia(copia);
        const QString rutaCopia = copia.fileName();
        {
            const std::lock_guard lock(mutexCopias());
            copiasEnUso().insert(rutaCopia);
        }
        return Copia{nombre, rutaCopia, std::move(fichero)};
    }
    error = QStringLiteral("No queda ningún nombre libre para la copia en ") + carpeta;
    return std::nullopt;
}

Copia nombreParaIntercambio(const QString &ruta, const QString &carpeta)
{
    const QFileInfo origen(ruta);
    struct stat aqui = {}, alli = {};
    const bool otroDisco =
        ::stat(QFile::encodeName(carpeta).constData(), &aqui) == 0 &&
        ::stat(QFile::encodeName(origen.absolutePath()).constData(), &alli) == 0 &&
        aqui.st_dev != alli.st_dev;
    const QString donde = otroDisco ? origen.absolutePath() : carpeta;
    const QString raiz = raizCopia();
    for (int n = 1;; ++n) {
        const QString nombre = raiz + QString::number(n) + QStringLiteral(".txt");
        const QString ruta = donde + QLatin1Char('/') + nombre;
        if (!QFileInfo::exists(ruta))
            return Copia{otroDisco ? ruta : nombre, ruta, {}};
    }
}

bool tomarCopia(Copia &copia)
{
    copia.fichero = std::make_unique<QFile>(copia.ruta);
    if (!copia.fichero->open(QIODevice::ReadOnly))
        return false;
    bloquearCopia(*copia.fichero);
    const std::lock_guard lock(mutexCopias());
    copiasEnUso().insert(copia.ruta);
    return true;
}

void dejarCopia(Copia &copia)
{
    if (copia.ruta.isEmpty())
        return;
    copia.fichero.reset();
    const std::lock_guard lock(mutexCopias());
    copiasEnUso().remove(copia.ruta);
    copia.ruta.clear();
}

void soltarCopia(Copia &copia)
{
    if (copia.ruta.isEmpty())
        return;
    copia.fichero.reset();
    borrarCopia(copia.ruta);
    const std::lock_guard lock(mutexCopias());
    copiasEnUso().remove(copia.ruta);
    copia.ruta.clear();
}

QString EnCurso::ruta(const QString &carpeta) const
{
    return QDir(carpeta).filePath(copia);
}

QList<EnCurso> importacionesEnCurso(db::Connection &cn)
{
    QList<EnCurso> todas;
    const db::Recordset rs = cn.query(QStringLiteral(
        "select Copia, Origen, Intercambio, Contactos, Agregar, Lista, Utf8, FinCR, Posicion, "
        "Lineas, Importados from ImportacionesEnCurso order by Registro, rowid"));
    for (const QVariantList &f : rs.rows()) {
        EnCurso e;
        e.copia = f.at(0).toString();
        e.origen = f.at(1).toString();
        e.intercambio = f.at(2).toInt() != 0;
        e.contactos = f.at(3).toInt() != 0;
        e.agregar = f.at(4).toInt() != 0;
        e.lista = f.at(5).isNull() ? -1 : f.at(5).toLongLong();
        e.analizada = !f.at(6).isNull();
        e.utf8 = f.at(6).toInt() != 0;
        e.finCR = f.at(7).toInt() != 0;
        e.posicion = f.at(8).toLongLong();
        e.lineas = f.at(9).toLongLong();
        e.importados = f.at(10).toLongLong();
        todas << e;
    }
    return todas;
}

void anotar(db::Connection &cn, const EnCurso &e)
{
    cn.execute(QStringLiteral("insert into ImportacionesEnCurso (Copia, Origen, Intercambio, "
                              "Contactos, Agregar, Lista, Utf8, FinCR, Posicion, Lineas, "
                              "Importados, Registro) values (?,?,?,?,?,?,?,?,?,?,?,?) on conflict "
                              "(Copia) do update set Utf8 = excluded.Utf8, FinCR = "
                              "excluded.FinCR, Posicion = excluded.Posicion, Lineas = "
                              "excluded.Lineas, Importados = excluded.Importados"),
               {e.copia, e.origen, int(e.intercambio), int(e.contactos), int(e.agregar), e.lista,
                e.analizada ? QVariant(int(e.utf8)) : QVariant(),
                e.analizada ? QVariant(int(e.finCR)) : QVariant(), e.posicion, e.lineas,
                e.importados, runtime::Clock::instance().now()});
}

void olvidar(db::Connection &cn, const EnCurso &e)
{
    cn.execute(QStringLiteral("delete from ImportacionesEnCurso where Copia = ?"), {e.copia});
}

} // namespace importacion
