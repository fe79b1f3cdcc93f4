// A program on a database as start-up opens the one its settings name, left to be killed.
//
//     nombre_hijo PROGRAM_FOLDER DATABASE
//
// PROGRAM_FOLDER takes its settings, which are made to name DATABASE. Once the database is open
// it writes "abierta"; each line it then reads is queued as a message's text, after which it
// writes "guardado". It goes on working from its event loop (the copy of its commits into the
// file comes from there) until it is killed. The text of a box goes to stdout after "Caja: ";
// without a database it ends with status 4.
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "shell/mdoDB.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

namespace {

void escribir(const QByteArray &texto)
{
    const QByteArray linea = texto + '\n';
    if (::write(STDOUT_FILENO, linea.constData(), size_t(linea.size())) < 0)
        ::_exit(5);
}

class DialogosALaSalida : public runtime::ScriptedDialogs
{
public:
    runtime::Answer messageBox(const runtime::MessageBoxRequest &request, QWidget *owner) override
    {
        escribir("Caja: " + request.text.toUtf8().replace("\r\n", " "));
        return ScriptedDialogs::messageBox(request, owner);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    runtime::setProgramFolder(carpeta);
    runtime::Settings::setFolder(carpeta + QStringLiteral("/cfg"));
    runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"),
                           QString::fromLocal8Bit(argv[2]));
    DialogosALaSalida dialogos;
    if (!AbrirBaseDatosDeInicio([] { return false; }) || !cnBaseDatos().isOpen())
        return 4;
    escribir("abierta");
    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, [&] {
        char linea[512];
        const ssize_t n = ::read(STDIN_FILENO, linea, sizeof linea);
        if (n <= 0) {
            entrada.setEnabled(false);
            return;
        }
        cnBaseDatos().execute(
            QStringLiteral("INSERT INTO envios (Registro, Canal, Abonado, Mensaje, intento) "
                           "VALUES ('2026-01-01 10:00:00', 0, '0034600000001', ?, 2)"),
            {QString::fromUtf8(linea, n).trimmed()});
        escribir("guardado");
    });
    return app.exec();
}
