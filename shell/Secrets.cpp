#include "shell/Secrets.h"

#include "runtime/DatabaseLock.h"
#include "runtime/DurableFile.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "shell/mdoMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <stdexcept>

#include <unistd.h>

namespace {

// Sealed under the database's key; the older prefix is the user's own key of earlier versions.
const QString kPrefix = QStringLiteral("sb2:");
const QString kUserPrefix = QStringLiteral("sb1:");

void initSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

// The key in a key file; empty when there is none. Throws when it is there but unusable.
QByteArray readKey(const QString &path)
{
    initSodium();
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the key file cannot be read");
    const QByteArray key = file.readAll();
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw std::runtime_error("the key file is damaged");
    return key;
}

// The database's key. Whoever may write the database may read it: a database shared after its
// key was made (its permissions widened, its group changed) takes the key along the first time
// its owner's program reads it, which every cycle does.
QByteArray databaseKey(const QString &databasePath, bool create)
{
    if (databasePath.isEmpty())
        throw std::runtime_error("no database is open");
    const QString path = Secrets::keyFilePath(databasePath);
    if (QFileInfo::exists(path))
        runtime::matchAccess(path, databasePath);
    QByteArray key = readKey(path);
    if (!key.isEmpty() || !create)
        return key;
    key.resize(crypto_secretbox_KEYBYTES);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // Whole or absent after a power cut: an empty key file would leave every password sealed
    // under it unreadable. A key made meanwhile (the database under another name) wins.
    QString why;
    if (!runtime::writeFileDurably(path, key, false, &why, databasePath)) {
        if (QFileInfo::exists(path))
            return readKey(path);
        throw std::runtime_error(("the key file cannot be written: " + why).toStdString());
    }
    return key;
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

QString openDatabasePath()
{
    return cnBaseDatos().isOpen() ? cnBaseDatos().path() : QString();
}

// The database keeps the name its key was last found beside, so that a program reaching the same
// file through another name (a hard link in another folder) takes the key from there.
const QString kUbicacion = QStringLiteral("SELECT Ruta FROM UbicacionClave WHERE id = 1");

void anotarClave(db::Connection &c)
{
    const QString propia = QFileInfo(c.path()).canonicalFilePath();
    if (propia.isEmpty() || !QFileInfo::exists(Secrets::keyFilePath(propia)))
        return;
    try {
        if (c.scalar(kUbicacion).toString() == propia)
            return;
    } catch (const db::Error &) {
        // A database no program of this version has sealed a password in yet.
    }
    try {
        c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS UbicacionClave (id INTEGER PRIMARY "
                                 "KEY CHECK (id = 1), Ruta TEXT NOT NULL)"));
        c.execute(QStringLiteral("INSERT OR REPLACE INTO UbicacionClave (id, Ruta) VALUES (1, ?)"),
                  {propia});
    } catch (const db::Error &) {
        // Found again under the name it was made beside.
    }
}

void traerClave(db::Connection &c)
{
    const QString aqui = Secrets::keyFilePath(c.path());
    if (QFileInfo::exists(aqui))
        return;
    QString antes;
    try {
        antes = c.scalar(kUbicacion).toString();
    } catch (const db::Error &) {
        return;
    }
    const QString alli = Secrets::keyFilePath(antes);
    if (antes.isEmpty() || !runtime::DatabaseLock::sameFile(antes, c.path()) ||
        !QFileInfo::exists(alli))
        return;
    // One key file under both names, as the database is one file under both.
    if (::link(QFile::encodeName(alli).constData(), QFile::encodeName(aqui).constData()) == 0)
        return;
    try {
        runtime::writeFileDurably(aqui, readKey(alli), false, nullptr, c.path());
    } catch (const std::runtime_error &) {
    }
}

} // namespace

namespace Secrets {

QString keyFilePath(const QString &databasePath)
{
    const QString own = QFileInfo(databasePath).canonicalFilePath();
    return (own.isEmpty() ? databasePath : own) + QStringLiteral("-clave");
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
    const QString sealed = encrypt(plain, openDatabasePath());
    anotarClave(cnBaseDatos());
    return sealed;
}

std::optional<QString> decrypt(const QString &stored, const QString &databasePath)
{
    // Without the key nothing sealed can be read; a new key would not help.
    try {
        if (stored.startsWith(kPrefix))
            return databasePath.isEmpty()
                       ? std::nullopt
                       : open(stored, kPrefix.size(), databaseKey(databasePath, false));
        if (stored.startsWith(kUserPrefix))
            return open(stored, kUserPrefix.size(), readKey(userKeyFilePath()));
    } catch (const std::runtime_error &) {
        return std::nullopt;
    }
    try {
        return DesplazarTexto(stored, false);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

std::optional<QString> decrypt(const QString &stored)
{
    return decrypt(stored, openDatabasePath());
}

QStringList resealAccounts(db::Connection &c)
{
    const QString base = c.path();
    traerClave(c);
    anotarClave(c);
    QStringList unreadable;
    struct Again
    {
        QVariant canal;
        QString before, sealed;
    };
    QList<Again> again;
    const db::Recordset rs =
        c.query(QStringLiteral("select Canal, Nombre, Clave from Canales order by Canal"));
    for (const QVariantList &row : rs.rows()) {
        if (row.at(2).isNull())
            continue;
        const QString stored = row.at(2).toString();
        const std::optional<QString> plain = decrypt(stored, base);
        if (!plain)
            unreadable << row.at(1).toString();
        else if (!isSealedForDatabase(stored) && !stored.isEmpty())
            again.append({row.at(0), stored, encrypt(*plain, base)});
    }
    if (again.isEmpty())
        return unreadable;
    // Only the value read above is replaced: one typed meanwhile in the editor stays.
    db::Transaction t(c);
    for (const Again &a : again)
        c.execute(QStringLiteral("update Canales set Clave = ? where Canal = ? and Clave = ?"),
                  {a.sealed, a.canal, a.before});
    t.commit();
    return unreadable;
}

QString unreadableAccountsText(const QStringList &accounts, const QString &databasePath)
{
    QStringList quoted;
    for (const QString &a : accounts)
        quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
    const QString clave = keyFilePath(databasePath);
    if (accounts.size() == 1)
        return QStringLiteral("No se puede leer la contraseña de la Cuenta %1 en esta base de "
                              "datos: falta la clave con la que se guardó (el fichero %2, que "
                              "acompaña a la base de datos en sus copias).\r\n\r\nSus mensajes "
                              "quedan en la Bandeja de Salida sin enviar. Para enviarlos, abra "
                              "\"Cuentas\", edite la Cuenta y escriba de nuevo su contraseña.")
            .arg(quoted.first(), clave);
    return QStringLiteral("No se pueden leer las contraseñas de las Cuentas %1 en esta base de "
                          "datos: falta la clave con la que se guardaron (el fichero %2, que "
                          "acompaña a la base de datos en sus copias).\r\n\r\nSus mensajes "
                          "quedan en la Bandeja de Salida sin enviar. Para enviarlos, abra "
                          "\"Cuentas\", edite cada Cuenta y escriba de nuevo su contraseña.")
        .arg(quoted.join(QStringLiteral(", ")), clave);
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
        throw std::runtime_error("out of memory while hashing the password");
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
