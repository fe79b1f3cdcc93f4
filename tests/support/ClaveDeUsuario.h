#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sodium.h>

// A password as earlier versions of the program sealed it: under a key of the user's own in
// the user's settings folder (`keyFile`), made here when missing. Only tests write this form.
inline QString selladaConClaveDeUsuario(const QString &plain, const QString &keyFile)
{
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
    QFile f(keyFile);
    if (!f.exists()) {
        QDir().mkpath(QFileInfo(keyFile).absolutePath());
        QByteArray nueva(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
        crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(nueva.data()));
        if (!f.open(QIODevice::WriteOnly) || f.write(nueva) != nueva.size())
            qFatal("cannot write %s", qPrintable(keyFile));
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(keyFile));
    const QByteArray key = f.readAll();
    const QByteArray message = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return QStringLiteral("sb1:") + QString::fromLatin1(out.toBase64());
}
