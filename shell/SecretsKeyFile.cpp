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

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The key's reading: what stands at its place, and which place is the database's.
namespace Secrets::detail {

// Only a regular file is read, never through a link: a pipe put there would hold the program
// for good, and a folder or a link is no key. Whatever it is stays as it is: only once it is
// known for the database's own key does it take the database's access (takeKey).
KeyFile readKeyFile(const QString &path)
{
    initSodium();
    KeyFile k;
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(name.constData(), &st) != 0) {
        k.problem = KeyProblem::Missing;
        // A folder this user may not look into: its owner is the one to ask.
        if (errno == EACCES &&
            ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) == 0) {
            k.problem = KeyProblem::OtherUser;
            k.owner = st.st_uid;
        }
        return k;
    }
    k.owner = st.st_uid;
    k.problem = KeyProblem::Damaged;
    if (!S_ISREG(st.st_mode))
        return k;
    k.otherNames = st.st_nlink > 1;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            k.problem = KeyProblem::Missing;
        else if (errno == EACCES || errno == EPERM)
            k.problem = KeyProblem::OtherUser;
        return k;
    }
    // One byte more than a key: a longer file is no key either.
    unsigned char bytes[crypto_secretbox_KEYBYTES + 1];
    ssize_t got = 0;
    struct stat opened = {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        while (got < ssize_t(sizeof bytes)) {
            const ssize_t n = ::read(fd, bytes + got, sizeof bytes - size_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
    }
    ::close(fd);
    if (got == crypto_secretbox_KEYBYTES) {
        k.key = QByteArray(reinterpret_cast<const char *>(bytes), got);
        k.problem = KeyProblem::None;
    }
    sodium_memzero(bytes, sizeof bytes);
    return k;
}

bool mayWriteFile(const QString &databasePath)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(databasePath).constData(), W_OK, AT_EACCESS) ==
           0;
}

// A connection opened for reading refuses writes, whatever the file allows.
bool mayWrite(db::Connection &c)
{
    return c.isOpen() && (c.mode() & db::kModeReadWrite) != db::kModeRead &&
           ::sqlite3_db_readonly(c.handle(), "main") == 0 && mayWriteFile(c.path());
}

// A database file, whatever name reaches it.
using FileId = std::pair<quint64, quint64>;

std::optional<FileId> fileId(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

// Databases whose key this program found under another name of their file, while the place
// beside the name they were opened by holds another key, or beside the file they were copied
// from (see lugarDeClave).
QMutex &placesLock()
{
    static QMutex m;
    return m;
}

struct LugarHallado
{
    QString base;  // the name the database was opened by when its key was found
    QString clave; // the key file found
};

QHash<FileId, LugarHallado> &places()
{
    static QHash<FileId, LugarHallado> p;
    return p;
}

// The key file of the database at `databasePath`: the one beside it, or the one found for it.
// A file removed since leaves its number to the next one made: what was found is this file's
// only while the name it was found under still reaches it.
QString keyPlace(const QString &databasePath)
{
    if (const std::optional<FileId> id = fileId(databasePath)) {
        QMutexLocker lock(&placesLock());
        const auto found = places().constFind(*id);
        if (found != places().constEnd() &&
            runtime::DatabaseLock::sameFile(found->base, databasePath))
            return found->clave;
    }
    return Secrets::keyFilePath(databasePath);
}

// The database's own key takes the database's access: a database shared after its key was made
// (its permissions widened, its group changed) takes the key along the first time its owner's
// program reads it, which every cycle does. A key found beside another file (the folder the
// database was copied from) is only read: its access is that file's.
void takeKey(const QString &databasePath)
{
    const QString place = keyPlace(databasePath);
    if (place != Secrets::keyFilePath(databasePath) &&
        !runtime::DatabaseLock::sameFile(place.chopped(kClaveSufijo.size()), databasePath))
        return;
    runtime::matchAccess(place, databasePath);
}

QStringList sealedValues(db::Connection &c)
{
    QStringList out;
    const db::Recordset rs = c.query(
        QStringLiteral("select Clave from Canales where substr(Clave, 1, 4) = ?"), {kPrefix});
    for (const QVariantList &row : rs.rows())
        out << row.at(0).toString();
    return out;
}

// The database keeps the name its key was last found beside, so that a program reaching the same
// file through another name (a hard link in another folder) takes the key from there.
const QString kUbicacion = QStringLiteral("SELECT Ruta FROM UbicacionClave WHERE id = 1");

// Records the database's own name as its key's place. Throws db::Error.
void anotarClave(db::Connection &c)
{
    const QString propia = QFileInfo(c.path()).canonicalFilePath();
    if (propia.isEmpty())
        return;
    try {
        if (c.scalar(kUbicacion).toString() == propia)
            return;
    } catch (const db::Error &) {
        // A database no program of this version has sealed a password in yet.
    }
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS UbicacionClave (id INTEGER PRIMARY "
                             "KEY CHECK (id = 1), Ruta TEXT NOT NULL)"));
    c.execute(QStringLiteral("INSERT OR REPLACE INTO UbicacionClave (id, Ruta) VALUES (1, ?)"),
              {propia});
}

bool anything(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

bool regularFile(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool otrosNombres(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_nlink > 1;
}

// The database's key file for the open database: the one beside the name it is opened by,
// unless that one is missing or opens none of its sealed values while the key beside the name
// the database records for its key opens them. That key is the database's under this name too,
// so that no second key is made. Beside another name of the same file it is linked here where
// nothing stands, and read where it is while this name's place holds another key, which stays
// as it is. Beside another file (the one a restored folder was copied from, for a database
// reached by another name too) it is only read where it is: no copy, no link, no access of this
// database's is given to that file's key.
QString lugarDeClave(db::Connection &c, const QStringList &sealed)
{
    const QString aqui = Secrets::keyFilePath(c.path());
    const std::optional<FileId> id = fileId(c.path());
    if (id) {
        QMutexLocker lock(&placesLock());
        places().remove(*id);
    }
    const KeyFile k = readKeyFile(aqui);
    if (k.problem != KeyProblem::Missing &&
        (k.problem != KeyProblem::None || opensAny(k.key, sealed)))
        return aqui;
    QString antes;
    try {
        antes = c.scalar(kUbicacion).toString();
    } catch (const db::Error &) {
        return aqui;
    }
    if (antes.isEmpty())
        return aqui;
    const QString alli = Secrets::keyFilePath(antes);
    if (alli == aqui || !regularFile(alli))
        return aqui;
    const bool mismoFichero = runtime::DatabaseLock::sameFile(antes, c.path());
    // Another file's key is this database's only by what it opens, and only for a file of more
    // than one name, whose key may stand beside a name this program cannot see. A file of one
    // name is a copy of the database file alone: it reveals nothing, and its queued messages
    // wait for the passwords typed again rather than go a second time.
    if (!mismoFichero && (sealed.isEmpty() || !otrosNombres(c.path())))
        return aqui;
    const KeyFile suya = readKeyFile(alli);
    if (suya.problem != KeyProblem::None || !opensAny(suya.key, sealed))
        return aqui;
    if (k.problem == KeyProblem::None || !mismoFichero) {
        if (id) {
            QMutexLocker lock(&placesLock());
            places().insert(*id, {c.path(), alli});
        }
        return alli;
    }
    // One key file under both names, as the database is one file under both.
    if (::link(QFile::encodeName(alli).constData(), QFile::encodeName(aqui).constData()) != 0)
        runtime::writeFileDurably(aqui, suya.key, false, nullptr, c.path());
    return aqui;
}

} // namespace Secrets::detail
