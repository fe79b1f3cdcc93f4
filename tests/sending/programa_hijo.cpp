// One program on a database as start-up opens it, then its send cycles until the outbox is
// empty. PROGRAM_FOLDER holds its settings (cfg), which name the database; without a database
// it can use, the user picks none. Every log line and the text of every message box go to
// stdout the moment they come, a box's text after "Caja: ".
//
//     programa_hijo PROGRAM_FOLDER
//
// Exit status: 0 when the outbox is empty, 4 when no database opened, 1 when it gave up.
#include "runtime/Clock.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/LogModel.h"
#include "shell/mdoDB.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QDir>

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

QByteArray enUnaLinea(const QString &texto)
{
    return texto.toUtf8().replace("\r\n", " ").replace('\n', ' ') + '\n';
}

class DialogosALaSalida : public runtime::ScriptedDialogs
{
public:
    runtime::Answer messageBox(const runtime::MessageBoxRequest &request, QWidget *owner) override
    {
        escribir("Caja: " + enUnaLinea(request.text));
        return ScriptedDialogs::messageBox(request, owner);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    runtime::setProgramFolder(carpeta);
    runtime::Settings::setFolder(QDir(carpeta).filePath(QStringLiteral("cfg")));
    automation::registry::setPath(QDir(carpeta).filePath(QStringLiteral("cfg/classes.ini")));
    DialogosALaSalida dialogos;
    // No waiting for the next second: the platform does not check the time here.
    runtime::FixedClock reloj(QDateTime::currentDateTime());
    runtime::ScopedClock enUso(reloj);
    QObject::connect(&logModel(), &LogModel::rowsInserted, [](const QModelIndex &, int de, int a) {
        for (int fila = de; fila <= a; ++fila)
            escribir(enUnaLinea(logModel().lines().at(fila)));
    });

    if (!AbrirBaseDatosDeInicio([] { return false; }) || !cnBaseDatos().isOpen())
        return 4;
    for (int i = 0; i < 1000; ++i) {
        SendMessage();
        reloj.advance(1000);
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() == 0)
            return 0;
    }
    return 1;
}
