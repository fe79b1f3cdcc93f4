#include "shell/Secrets.h"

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

namespace {

using Secrets::KeyError;
using Secrets::KeyProblem;

// Sealed under the database's key; the older prefix is the user's own key of earlier versions.
const QString kPrefix = QStringLiteral("sb2:");
const QString kUserPrefix = QStringLiteral("sb1:");

const QString kNoSeGuarda = QStringLiteral("La contraseña no se puede guardar: ");

void initSodium()
{
    if (sodium_init() < 0)
        throw KeyError(kNoSeGuarda + QStringLiteral("no se ha podido iniciar el cifrado."));
}

// What stands at a key's place, as this user finds it.
struct KeyFile
{
    KeyProblem problem = KeyProblem::Missing;
    QByteArray key;
    uid_t owner = 0;
    bool otherNames = false; // a file of more than one name, never given more access
};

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

// What the user `owner` of a key this user cannot read does for it: a key of more than one name
// is never widened by the program, so only its owner can give it the database's access.
QString otherUserMend(const QString &owner, bool otherNames)
{
    if (otherNames)
        return QStringLiteral("'%1' debe dar a ese fichero los mismos permisos que a la base de "
                              "datos: el programa no se los da, pues el fichero tiene más de un "
                              "nombre.")
            .arg(owner);
    return QStringLiteral("'%1' debe abrir el programa una vez con esta base de datos, o dar a "
                          "ese fichero los mismos permisos que a la base de datos.")
        .arg(owner);
}

// Why a password cannot be sealed under the key at `place`, for the user.
QString keyCause(const KeyFile &k, const QString &place)
{
    if (ownUnreadable(k))
        return QStringLiteral("el fichero de la clave de esta base de datos (%1) es de este mismo "
                              "usuario, que no tiene permiso para leerlo.")
            .arg(place);
    switch (k.problem) {
    case KeyProblem::OtherUser:
        return QStringLiteral("el fichero de la clave de esta base de datos (%1) es del usuario "
                              "'%2', y este usuario no puede leerlo.")
            .arg(place, runtime::userName(k.owner));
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
                  otherUserMend(runtime::userName(k.owner), k.otherNames);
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

// A database file, whatever name reaches it.
using FileId = std::pair<quint64, quint64>;

std::optional<FileId> fileId(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

const QString kClaveSufijo = QStringLiteral("-clave");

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

// The database's key, for a database not open here. Made, or taken as it is found, with
// `create`; otherwise whoever opens a value with it takes it.
QByteArray databaseKey(const QString &databasePath, bool create)
{
    if (databasePath.isEmpty())
        throw KeyError(kNoSeGuarda + QStringLiteral("no hay ninguna base de datos abierta."));
    const QString path = keyPlace(databasePath);
    const KeyFile k = readKeyFile(path);
    if (k.problem == KeyProblem::None && create)
        takeKey(databasePath);
    if (k.problem == KeyProblem::None || (k.problem == KeyProblem::Missing && !create))
        return k.key;
    if (k.problem != KeyProblem::Missing || !mayWriteFile(databasePath))
        throw keyError(k, path);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // Whole or absent after a power cut: an empty key file would leave every password sealed
    // under it unreadable. A key made meanwhile (the database under another name) wins.
    if (runtime::writeFileDurably(path, key, false, nullptr, databasePath))
        return key;
    const KeyFile meanwhile = readKeyFile(path);
    if (meanwhile.problem == KeyProblem::None)
        return meanwhile.key;
    throw cannotWrite(path);
}

QString seal(const QString &plain, const QByteArray &key)
{
    const QByteArray message = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> open(const QString &stored, qsizetype prefix, const QByteArray &key)
{
    if (key.isEmpty())
        return std::nullopt;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix).toLatin1());
    if (sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const qsizetype cipherLength = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLength - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, quint64(cipherLength),
                                   nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

// Whether `key` is the one `sealed` (values under a database's key) were sealed under: it opens
// one of them, or there is none.
bool opensAny(const QByteArray &key, const QStringList &sealed)
{
    if (sealed.isEmpty())
        return true;
    for (const QString &s : sealed) {
        if (open(s, kPrefix.size(), key))
            return true;
    }
    return false;
}

// Plain text of a value in an older form: under the user's own key, or shifted.
std::optional<QString> openOlder(const QString &stored)
{
    try {
        if (stored.startsWith(kUserPrefix))
            return open(stored, kUserPrefix.size(), readKeyFile(Secrets::userKeyFilePath()).key);
        return DesplazarTexto(stored, false);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Keys this program has read or made: a key file removed while the program runs is written again
// from here, never replaced by a new key under which the database's other passwords do not open.
QMutex &knownLock()
{
    static QMutex m;
    return m;
}

QList<QByteArray> &known()
{
    static QList<QByteArray> keys;
    return keys;
}

void remember(const QByteArray &key)
{
    QMutexLocker lock(&knownLock());
    if (!known().contains(key))
        known().append(key);
}

QByteArray knownFor(const QStringList &sealed)
{
    if (sealed.isEmpty())
        return {};
    QMutexLocker lock(&knownLock());
    for (const QByteArray &key : known()) {
        if (opensAny(key, sealed))
            return key;
    }
    return {};
}

QString openDatabasePath()
{
    return cnBaseDatos().isOpen() ? cnBaseDatos().path() : QString();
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

// A key for the open database, which has none beside it: the one this program knew it by when
// its file went missing, else a new one. Its place is recorded in the database before the file
// is written, so that no key is ever left that the database does not name. Empty when a key
// file appeared meanwhile. Throws KeyError, db::Error.
QByteArray makeKey(db::Connection &c, const QStringList &sealed)
{
    const QString path = Secrets::keyFilePath(c.path());
    if (!mayWrite(c))
        throw keyError(KeyFile{}, path);
    QByteArray key = knownFor(sealed);
    const bool again = !key.isEmpty();
    if (!again) {
        key.resize(crypto_secretbox_KEYBYTES);
        crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    }
    anotarClave(c);
    if (!runtime::writeFileDurably(path, key, false, nullptr, c.path())) {
        if (anything(path))
            return {};
        throw cannotWrite(path);
    }
    if (again)
        msLog(QStringLiteral("Se ha escrito de nuevo el fichero de la clave de la base de datos "
                             "(") +
              path +
              QStringLiteral("), que faltaba, con la clave que este programa ya conocía de "
                             "ella."));
    remember(key);
    return key;
}

// The key a password of the open database is sealed under. Throws KeyError, db::Error.
QByteArray sealingKey(db::Connection &c)
{
    const QStringList sealed = sealedValues(c);
    const QString path = lugarDeClave(c, sealed);
    for (int attempt = 0; attempt < 2; ++attempt) {
        KeyFile k = readKeyFile(path);
        if (k.problem == KeyProblem::Missing) {
            const QByteArray made = makeKey(c, sealed);
            if (!made.isEmpty())
                return made;
            continue;
        }
        if (k.problem == KeyProblem::None && !opensAny(k.key, sealed))
            k.problem = KeyProblem::Stranger;
        if (k.problem != KeyProblem::None)
            throw keyError(k, path);
        takeKey(c.path());
        remember(k.key);
        return k.key;
    }
    throw cannotWrite(path);
}

// Keys a kill left half-written (the temporary file a key is written to before it takes its
// name): nothing was ever sealed under them. Only regular files named for this database's key
// go; while this program holds the database, no other program writes its key.
void quitarClavesAMedias(const QString &databasePath)
{
    const QFileInfo clave(Secrets::keyFilePath(databasePath));
    const QRegularExpression temporal(QStringLiteral("^") +
                                      QRegularExpression::escape(clave.fileName()) +
                                      QStringLiteral("\\.tmp[0-9a-z]+$"));
    const QDir carpeta = clave.absoluteDir();
    const QStringList nombres = carpeta.entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort);
    for (const QString &n : nombres) {
        if (!temporal.match(n).hasMatch())
            continue;
        const QString ruta = carpeta.filePath(n);
        if (regularFile(ruta))
            ::unlink(QFile::encodeName(ruta).constData());
    }
}

} // namespace

namespace Secrets {

QString keyFilePath(const QString &databasePath)
{
    const QString own = QFileInfo(databasePath).canonicalFilePath();
    return (own.isEmpty() ? databasePath : own) + kClaveSufijo;
}

QString userKeyFilePath()
{
    return runtime::Settings::folder() + QStringLiteral("/clave.key");
}

bool isSealed(const QString &stored)
{
    return stored.startsWith(kPrefix) || stored.startsWith(kUserPrefix);
}

bool isSealedForDatabase(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

QString encrypt(const QString &plain, const QString &databasePath)
{
    return seal(plain, databaseKey(databasePath, true));
}

QString encrypt(const QString &plain)
{
    if (!cnBaseDatos().isOpen())
        throw KeyError(kNoSeGuarda + QStringLiteral("no hay ninguna base de datos abierta."));
    return seal(plain, sealingKey(cnBaseDatos()));
}

std::optional<QString> decrypt(const QString &stored, const QString &databasePath)
{
    // Without the key nothing sealed can be read; a new key would not help.
    if (stored.startsWith(kPrefix)) {
        if (databasePath.isEmpty())
            return std::nullopt;
        try {
            const std::optional<QString> plain =
                open(stored, kPrefix.size(), databaseKey(databasePath, false));
            if (plain)
                takeKey(databasePath);
            return plain;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    return openOlder(stored);
}

std::optional<QString> decrypt(const QString &stored)
{
    return decrypt(stored, openDatabasePath());
}

Unreadable resealAccounts(db::Connection &c)
{
    const QString base = c.path();
    Unreadable out;
    out.mayWrite = mayWrite(c);
    if (out.mayWrite)
        quitarClavesAMedias(base);
    const db::Recordset rs =
        c.query(QStringLiteral("select Canal, Nombre, Clave from Canales order by Canal"));
    QStringList sealed;
    for (const QVariantList &row : rs.rows()) {
        if (row.at(2).toString().startsWith(kPrefix))
            sealed << row.at(2).toString();
    }
    const QString path = lugarDeClave(c, sealed);
    // The record follows the key the database's values are sealed under.
    const bool aquiMismo = path == keyFilePath(base);
    KeyFile k = readKeyFile(path);
    if (k.problem == KeyProblem::None && !opensAny(k.key, sealed))
        k.problem = KeyProblem::Stranger;
    // Gone since this program last had it (the database chosen again): written back first.
    if (k.problem == KeyProblem::Missing && out.mayWrite && !knownFor(sealed).isEmpty()) {
        try {
            k.key = makeKey(c, sealed);
            if (!k.key.isEmpty())
                k.problem = KeyProblem::None;
        } catch (const KeyError &e) {
            out.error = sinPrefijo(e);
        }
    }
    if (k.problem == KeyProblem::None) {
        takeKey(base);
        remember(k.key);
        if (out.mayWrite && aquiMismo) {
            try {
                anotarClave(c);
            } catch (const db::Error &) {
                // Recorded at the next store or opening.
            }
        }
    }
    struct Again
    {
        QVariant canal;
        QString before, plain;
    };
    QList<Again> again;
    for (const QVariantList &row : rs.rows()) {
        if (row.at(2).isNull())
            continue;
        const QString stored = row.at(2).toString();
        const std::optional<QString> plain =
            stored.startsWith(kPrefix) ? open(stored, kPrefix.size(), k.key) : openOlder(stored);
        if (!plain)
            out.accounts << row.at(1).toString();
        else if (!stored.startsWith(kPrefix) && !stored.isEmpty())
            again.append({row.at(0), stored, *plain});
    }
    if (!out.accounts.isEmpty()) {
        out.problem = k.problem == KeyProblem::None ? KeyProblem::OtherKey : k.problem;
        if (k.problem == KeyProblem::OtherUser) {
            out.keyOwner = runtime::userName(k.owner);
            out.keyOtherNames = k.otherNames;
            out.ownKey = ownUnreadable(k);
        }
    }
    // Under the database's key only, by a user who may write the database.
    if (again.isEmpty() || !out.mayWrite)
        return out;
    if (k.problem != KeyProblem::None && k.problem != KeyProblem::Missing) {
        out.error = keyCause(k, path);
        return out;
    }
    QByteArray key = k.key;
    if (key.isEmpty()) {
        try {
            key = makeKey(c, sealed);
        } catch (const KeyError &e) {
            out.error = sinPrefijo(e);
        }
        // A key that appeared meanwhile is looked at by the next opening.
        if (key.isEmpty())
            return out;
    }
    // Only the value read above is replaced: one typed meanwhile in the editor stays.
    db::Transaction t(c);
    if (aquiMismo)
        anotarClave(c);
    for (const Again &a : again)
        c.execute(QStringLiteral("update Canales set Clave = ? where Canal = ? and Clave = ?"),
                  {seal(a.plain, key), a.canal, a.before});
    t.commit();
    return out;
}

} // namespace Secrets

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
            causa = QStringLiteral("el fichero de su clave (%1) es de este mismo usuario, que no "
                                   "tiene permiso para leerlo")
                        .arg(clave);
            arreglo = ownMend(clave);
            break;
        }
        causa = QStringLiteral("el fichero de su clave (%1) es del usuario '%2', y este usuario "
                               "no puede leerlo")
                    .arg(clave, u.keyOwner);
        arreglo = QStringLiteral("el usuario ") + otherUserMend(u.keyOwner, u.keyOtherNames);
        break;
    case KeyProblem::Damaged:
        causa =
            QStringLiteral("el fichero de su clave (%1) está dañado o no es un fichero").arg(clave);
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

namespace AccessPassword {

QString hash(const QString &plain)
{
    initSodium();
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Secrets::KeyError(
            QStringLiteral("No hay memoria suficiente para cifrar la contraseña de acceso."));
    return QString::fromLatin1(out);
}

bool verify(const QString &storedHash, const QString &plain)
{
    if (!isHash(storedHash))
        return false;
    initSodium();
    const QByteArray h = storedHash.toLatin1();
    const QByteArray utf8 = plain.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

} // namespace AccessPassword
