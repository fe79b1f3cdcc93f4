#pragma once

// The start-up the child programs of the sending suites share: a program folder with its
// settings, a clock that never waits for the next second, and every log line on stdout, on one
// line, the moment it is written, so that the test reading it knows where the child stands.

#include "runtime/Clock.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"

#include <QDir>

#include <unistd.h>

// Straight to the file descriptor: a child killed a moment later leaves nothing in a buffer.
inline void escribirSalida(const QByteArray &bytes)
{
    qsizetype hecho = 0;
    while (hecho < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + hecho, bytes.size() - hecho);
        if (n <= 0)
            return;
        hecho += n;
    }
}

inline QByteArray enUnaLinea(const QString &texto)
{
    return texto.toUtf8().replace("\r\n", " ").replace('\n', ' ') + '\n';
}

class ArranqueHijo
{
public:
    explicit ArranqueHijo(const QString &carpeta)
    {
        runtime::setProgramFolder(carpeta);
        runtime::Settings::setFolder(QDir(carpeta).filePath(QStringLiteral("cfg")));
        automation::registry::setPath(QDir(carpeta).filePath(QStringLiteral("cfg/classes.ini")));
        QObject::connect(&logModel(), &LogModel::rowsInserted,
                         [](const QModelIndex &, int de, int a) {
                             for (int fila = de; fila <= a; ++fila)
                                 escribirSalida(enUnaLinea(logModel().lines().at(fila)));
                         });
    }
    ArranqueHijo(const ArranqueHijo &) = delete;
    ArranqueHijo &operator=(const ArranqueHijo &) = delete;

    // No waiting for the next second: the platform does not check the time here.
    runtime::FixedClock reloj{QDateTime::currentDateTime()};

private:
    runtime::ScopedClock m_enUso{reloj};
};
