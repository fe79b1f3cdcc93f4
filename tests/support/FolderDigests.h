#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

// Every file of a folder, hidden ones included (or those whose name begins with a prefix: a
// database and its companions), with a digest of its bytes: "nothing changed on disk" is this
// map staying equal.
inline QMap<QString, QByteArray> folderDigests(const QString &folder, const QString &prefix = {})
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!fi.fileName().startsWith(prefix))
            continue;
        QFile f(fi.filePath());
        out.insert(fi.fileName(),
                   f.open(QIODevice::ReadOnly)
                       ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                       : QByteArray("unreadable"));
    }
    return out;
}
