// One program on a database as start-up opens it, then its send cycles until the outbox is
// empty. PROGRAM_FOLDER holds its settings (cfg), which name the database; without a database
// it can use, the user picks none. Every log line and the text of every message box go to
// stdout the moment they come, a box's text after "Caja: ".
//
//     programa_hijo PROGRAM_FOLDER
//     programa_hijo PROGRAM_FOLDER retirar ID
//     programa_hijo PROGRAM_FOLDER sondear
//
// The second form takes outbox message ID back for change as the send window does, sends what
// is left once, writes "Retirado" and waits to be killed with the message still taken back.
//
// The third probes the database the settings name, as the chooser's "Probar conexión" does, and
// writes what the user is told after "Sondeo: " (exit status 3 when it is in use elsewhere).
//
// Exit status: 0 when the outbox is empty, 4 when no database opened, 1 when it gave up.
#include "ArranqueHijo.h"

#include "runtime/ScriptedDialogs.h"
#include "sending/Outbox.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/mdoDB.h"
#include "tests/support/Ciclo.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

class DialogosALaSalida : public runtime::ScriptedDialogs
{
public:
    runtime::Answer messageBox(const runtime::MessageBoxRequest &request, QWidget *owner) override
    {
        escribirSalida("Caja: " + enUnaLinea(request.text));
        return ScriptedDialogs::messageBox(request, owner);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    ArranqueHijo arranque(QString::fromLocal8Bit(argv[1]));
    DialogosALaSalida dialogos;

    if (argc >= 3 && qstrcmp(argv[2], "sondear") == 0) {
        const SondeoBaseDatos sondeo = msSondearBaseDatos(
            runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path")));
        escribirSalida("Sondeo: " + enUnaLinea(sondeo.motivo));
        return sondeo.estado == EstadoBaseDatos::EnOtroPrograma ? 3 : 0;
    }
    if (!AbrirBaseDatosDeInicio([] { return false; }) || !cnBaseDatos().isOpen())
        return 4;
    if (argc >= 4 && qstrcmp(argv[2], "retirar") == 0) {
        if (!outbox::Retirar(cnBaseDatos(), QByteArray(argv[3]).toLongLong()))
            return 1;
        cicloEntero();
        escribirSalida("Retirado\n");
        for (;;)
            ::pause();
    }
    for (int i = 0; i < 1000; ++i) {
        cicloEntero();
        arranque.reloj.advance(1000);
        if (cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt() == 0)
            return 0;
    }
    return 1;
}
