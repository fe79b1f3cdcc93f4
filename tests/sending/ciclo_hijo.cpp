// The program's send loop alone, for the kill test: runs send cycles (with their automatic
// import) on a database until there is nothing left to send, writing every log line to stdout
// the moment it is written, so that the test knows where a kill caught it.
//
//     ciclo_hijo DATABASE PROGRAM_FOLDER [cierre]
//
// With "cierre" the log is never copied into the file while the loop runs, so that all of it is
// copied when the database closes at the end, after the line "cerrando".
#include "ArranqueHijo.h"

#include "runtime/ScriptedDialogs.h"
#include "sending/mdoSendQuadrel.h"
#include "tests/support/Ciclo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sqlite3.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString base = QString::fromLocal8Bit(argv[1]);
    ArranqueHijo arranque(QString::fromLocal8Bit(argv[2]));
    runtime::ScriptedDialogs dialogos;
    if (!cnBaseDatos().open(base))
        return 3;
    const bool cierre = argc > 3 && qstrcmp(argv[3], "cierre") == 0;
    if (cierre)
        sqlite3_exec(cnBaseDatos().handle(), "PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                     nullptr);
    const QString intercambio =
        runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("Path"));
    for (int i = 0; i < 10000; ++i) {
        cicloEntero();
        arranque.reloj.advance(1000);
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() == 0 &&
            !QFileInfo::exists(intercambio)) {
            if (cierre) {
                escribirSalida("cerrando\n");
                cnBaseDatos().close();
            }
            return 0;
        }
    }
    return 1;
}
