#pragma once

#include "../support/EntornoBase.h"

#include <QTest>

// Every test starts with a fresh program folder, settings, database, dialogs and a fixed clock.
struct Entorno : EntornoBase
{
    Entorno() : EntornoBase(QDateTime(QDate(2026, 12, 13), QTime(10, 44, 32)))
    {
        copiarBase(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"));
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return f.fileName();
    }

    // Log lines without their date and time.
    static QStringList log()
    {
        QStringList out;
        for (const QString &line : logModel().lines())
            out << line.mid(line.indexOf(QStringLiteral(" - ")) + 3);
        return out;
    }
};
