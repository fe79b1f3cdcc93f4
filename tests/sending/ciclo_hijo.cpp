// The program's send loop alone, for the kill test: runs send cycles (with their automatic
// import) on a database until there is nothing left to send, writing every log line to stdout
// the moment it is written, so that the test knows where a kill caught it.
//
//     ciclo_hijo DATABASE PROGRAM_FOLDER [cierre]
//
// With "cierre" the log is never copied into the file while the loop runs, so that all of it is
// copied when the database closes at the end, after the line "cerrando".
#include "runtime/Clock.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>
#include <unistd.h>

namespace {

void escribir(const QByteArray &bytes)
{
    qsizetype hecho = 0;
    while (hecho < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + hecho, bytes.size() - hecho);
        if (n <= 0)
            return;
        hecho += n;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString base = QString::fromLocal8Bit(argv[1]);
    const QString carpeta = QString::fromLocal8Bit(argv[2]);
    runtime::setProgramFolder(carpeta);
    runtime::Settings::setFolder(QDir(carpeta).filePath(QStringLiteral("cfg")));
    automation::registry::setPath(QDir(carpeta).filePath(QStringLiteral("cfg/classes.ini")));
    runtime::ScriptedDialogs dialogos;
    // No waiting for the next second: the platform does not check the time here.
    runtime::FixedClock reloj(QDateTime::currentDateTime());
    runtime::ScopedClock enUso(reloj);

    QObject::connect(&logModel(), &LogModel::rowsInserted, [](const QModelIndex &, int de, int a) {
        for (int fila = de; fila <= a; ++fila)
            escribir(logModel().lines().at(fila).toUtf8().replace('\n', ' ') + '\n');
    });
    if (!cnBaseDatos().open(base))
        return 3;
    const bool cierre = argc > 3 && qstrcmp(argv[3], "cierre") == 0;
    if (cierre)
        sqlite3_exec(cnBaseDatos().handle(), "PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                     nullptr);
    const QString intercambio =
        runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("Path"));
    for (int i = 0; i < 10000; ++i) {
        SendMessage();
        reloj.advance(1000);
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() == 0 &&
            !QFileInfo::exists(intercambio)) {
            if (cierre) {
                escribir("cerrando\n");
                cnBaseDatos().close();
            }
            return 0;
        }
    }
    return 1;
}
