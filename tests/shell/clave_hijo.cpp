// A program of its own on a database, as the user it is started as: it opens the database through
// the program's open, reads each account's password and stores the first one's through the
// account editor's store, and prints what it saw. Arguments: its settings folder, the database,
// and optionally how: "inicio" opens it as start-up opens the database the settings name;
// "esperar" does so too, and then waits with the database open until it is killed; "lote" runs
// the first account's batch after the open (its log lines are printed too) instead of the store.
#include "AbrirConClave.h"

#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "sending/CicloEnvio.h"
#include "sending/mdoSendQuadrel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    runtime::setProgramFolder(carpeta);
    runtime::Settings::setFolder(carpeta);
    const QByteArray modo = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    const bool esperar = modo == "esperar";
    runtime::ScriptedDialogs dialogs;
    const bool lote = modo == "lote";
    std::function<void()> entre;
    if (lote)
        entre = [] {
            if (LoteEnvio *l = SendMessageCanal(kCuentasDeClave.first().canal)) {
                QEventLoop bucle;
                QObject::connect(l, &LoteEnvio::finished, &bucle, &QEventLoop::quit);
                bucle.exec();
            }
        };
    const VistoAlAbrir visto = abrirYGuardar(QString::fromLocal8Bit(argv[2]), dialogs, entre, !lote,
                                             esperar || modo == "inicio");
    if (!esperar)
        cnBaseDatos().close();
    const QByteArray salida = QJsonDocument(visto.json()).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(salida.constData(), 1, size_t(salida.size()), stdout);
    std::fflush(stdout);
    // As a program the user works in: the database stays open until the end comes.
    while (esperar)
        ::pause();
    return 0;
}
