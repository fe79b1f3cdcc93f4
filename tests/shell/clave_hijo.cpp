// A program of its own on a database, as the user it is started as: it opens the database through
// the program's open, reads each account's password and stores the first one's through the
// account editor's store, and prints what it saw. Arguments: its settings folder, the database.
#include "AbrirConClave.h"

#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    runtime::setProgramFolder(carpeta);
    runtime::Settings::setFolder(carpeta);
    runtime::ScriptedDialogs dialogs;
    const VistoAlAbrir visto = abrirYGuardar(QString::fromLocal8Bit(argv[2]), dialogs);
    cnBaseDatos().close();
    const QByteArray salida = QJsonDocument(visto.json()).toJson(QJsonDocument::Compact);
    std::fwrite(salida.constData(), 1, size_t(salida.size()), stdout);
    return 0;
}
