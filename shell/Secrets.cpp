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
#include <sys/stat.h>
#include <unistd.h>

// The key's making and use: sealing, opening, and writing a key the database lacks.
namespace Secrets::detail {

void initSodium()
{
    if (sodium_init() < 0)
        throw KeyError(kNoSeGuarda + QStringLiteral("no se ha podido iniciar el cifrado."));
}

} // namespace Secrets::detail

using namespace Secrets::detail;
using Secrets::KeyError;
using Secrets::KeyProblem;

namespace {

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

} // namespace

namespace Secrets::detail {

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

} // namespace Secrets::detail

namespace {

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

// Keys this program has read or made, each with the database files it was read or made beside
// (device and number, whatever name reaches them): a key file removed while the program runs is
// written again from here beside that very file, never replaced by a new key under which the
// database's other passwords do not open. A copy of the file is another file: it gets no key
// from here, and its queued messages wait for the passwords typed again rather than go twice.
QMutex &knownLock()
{
    static QMutex m;
    return m;
}

struct Conocida
{
    QByteArray key;
    QList<FileId> ficheros;
};

QList<Conocida> &known()
{
    static QList<Conocida> keys;
    return keys;
}

void remember(const QByteArray &key, const QString &databasePath)
{
    const std::optional<FileId> id = fileId(databasePath);
    QMutexLocker lock(&knownLock());
    auto it = std::find_if(known().begin(), known().end(),
                           [&](const Conocida &c) { return c.key == key; });
    if (it == known().end()) {
        known().append({key, {}});
        it = known().end() - 1;
    }
    if (id && !it->ficheros.contains(*id))
        it->ficheros.append(*id);
}

QByteArray knownFor(const QStringList &sealed, const QString &databasePath)
{
    const std::optional<FileId> id = fileId(databasePath);
    if (sealed.isEmpty() || !id)
        return {};
    QMutexLocker lock(&knownLock());
    for (const Conocida &c : known()) {
        if (c.ficheros.contains(*id) && opensAny(c.key, sealed))
            return c.key;
    }
    return {};
}

QString openDatabasePath()
{
    return cnBaseDatos().isOpen() ? cnBaseDatos().path() : QString();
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
    QByteArray key = knownFor(sealed, c.path());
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
    remember(key, c.path());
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
        // Only a key read beside this very file is written back beside it.
        remember(k.key, path == Secrets::keyFilePath(c.path()) ? c.path() : QString());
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
    if (k.problem == KeyProblem::Missing && out.mayWrite && !knownFor(sealed, base).isEmpty()) {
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
        remember(k.key, aquiMismo ? base : QString());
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
            out.keyOwnerId = k.owner;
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
