// One tick's due-run pass on a database, at a fixed moment: the process the kill test ends at
// random points. Usage: tick_hijo DATABASE
#include "runtime/Clock.h"
#include "scheduler/clsTareasPendientes.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || !cnBaseDatos().open(QString::fromLocal8Bit(argv[1])))
        return 2;
    runtime::FixedClock clock(QDateTime(QDate(2005, 3, 16), QTime(9, 0, 30)));
    runtime::ScopedClock scoped(clock);
    // The kill test counts its kills from here: what came before is start-up.
    std::fputs("pasada\n", stdout);
    std::fflush(stdout);
    // The pass as the main timer runs it: a job whose rows go in on its worker.
    auto *pasada = new PasadaProgramados(cnBaseDatos());
    if (!pasada->start()) {
        delete pasada;
        return 0;
    }
    QObject::connect(pasada, &PasadaProgramados::finished, &app, &QCoreApplication::quit);
    return app.exec();
}
