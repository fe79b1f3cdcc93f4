#include "shell/Secrets.h"

#include "runtime/DurableFile.h"
#include "runtime/Settings.h"
#include "shell/mdoMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <stdexcept>

namespace {

const QString kPrefix = QStringLiteral("sb1:");

void initSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

QByteArray loadKey()
{
    initSodium();
    QFile file(Secrets::keyFilePath());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the key file cannot be read");
    const QByteArray key = file.readAll();
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw std::runtime_error("the key file is damaged");
    return key;
}

QByteArray loadOrCreateKey()
{
    QByteArray key = loadKey();
    if (!key.isEmpty())
        return key;
    const QString path = Secrets::keyFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    key.resize(crypto_secretbox_KEYBYTES);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // Owner-only from its first byte, and whole or absent after a power cut: an empty key file
    // would leave every stored password unreadable. Another instance that made one meanwhile
    // wins, and its key is the one in use.
    QString why;
    if (!runtime::writeFileDurably(path, key, false, &why)) {
        if (QFileInfo::exists(path))
            return loadKey();
        throw std::runtime_error(("the key file cannot be written: " + why).toStdString());
    }
    return key;
}

} // namespace

namespace Secrets {

QString keyFilePath()
{
    return runtime::Settings::folder() + QStringLiteral("/clave.key");
}

bool isSealed(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

QString encrypt(const QString &plain)
{
    const QByteArray key = loadOrCreateKey();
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

std::optional<QString> decrypt(const QString &stored)
{
    if (!isSealed(stored)) {
        try {
            return DesplazarTexto(stored, false);
        } catch (const std::invalid_argument &) {
            return std::nullopt;
        }
    }
    // Without the key nothing sealed can be read; a new key would not help.
    QByteArray key;
    try {
        key = loadKey();
    } catch (const std::runtime_error &) {
        return std::nullopt;
    }
    if (key.isEmpty())
        return std::nullopt;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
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
