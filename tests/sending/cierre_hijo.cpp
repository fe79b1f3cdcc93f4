// The real program, its start procedure, its message boxes and its way out, with a hand that
// closes the main window with its close box at one moment of its work:
//
//     cierre_hijo arranque   while the start-up balance check waits for the platform
//     cierre_hijo saldo      while "Ver Saldo" of the send window waits for the platform
//     cierre_hijo clave      while the access password is asked at start-up
//
// Once what ran is over, the hand closes the main window again (the program should end then).
// Every message box's text goes to stdout after "Caja: ", and the box takes its default button.
// The settings (CVM_CONFIG_DIR) name the database; the platform is CVM_MESSAGE_HOST.
#include "runtime/Forms.h"
#include "sending/ConsultaSaldo.h"
#include "sending/ui/frmEnvio.h"
#include "shell/LogModel.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"
#include "shell/ui/Main.h"
#include "shell/ui/frmpwd.h"
#include "shell/ui/mdiMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

QString escena;
bool cerrada = false;
bool saldoPedido = false;

void escribir(const QString &texto)
{
    std::fputs(texto.toUtf8().replace("\r\n", " ").append('\n').constData(), stdout);
    std::fflush(stdout);
}

// What the window system delivers when the user presses the close box, from the event loop: the
// hand's own timer is not called again while a box shown from its call is open.
void cerrarAhora()
{
    mdiMain *main = runtime::Forms::find<mdiMain>();
    if (!main || !main->windowHandle())
        return;
    QCloseEvent evento;
    QCoreApplication::sendEvent(main->windowHandle(), &evento);
}

void cajaCerrar()
{
    QTimer::singleShot(0, cerrarAhora);
}

int conexiones()
{
    return int(logModel().lines().filter(QStringLiteral("Conectando con Usuario")).size());
}

void vigilar()
{
    QWidget *modal = QApplication::activeModalWidget();

    if (auto *caja = qobject_cast<QMessageBox *>(modal)) {
        escribir(QStringLiteral("Caja: ") + caja->text());
        if (caja->defaultButton())
            caja->defaultButton()->click();
        else
            caja->reject();
        return;
    }
    // At the password's prompt, once the start-up balance check, which refuses it, is over.
    if (escena == QLatin1String("clave") && !cerrada && qobject_cast<frmpwd *>(modal) &&
        !RutinaEnCurso::enCurso()) {
        cerrada = true;
        cajaCerrar();
        return;
    }
    frmEnvio *envio = runtime::Forms::find<frmEnvio>();
    const bool arrancado = envio && envio->isVisible();
    if (escena == QLatin1String("arranque")) {
        if (!cerrada && conexiones() == 1) {
            cerrada = true;
            cajaCerrar();
        } else if (cerrada && arrancado && !RutinaEnCurso::enCurso()) {
            cajaCerrar();
        }
    } else if (escena == QLatin1String("saldo") && arrancado && !saldoPedido &&
               !RutinaEnCurso::enCurso()) {
        saldoPedido = true;
        // As a click would: the handler runs from the main loop; the hand closes the main
        // window while the query's post waits, and again once the query is over.
        QTimer::singleShot(0, envio, [envio] {
            envio->cmdSaldo_MouseDown();
            if (ConsultaSaldo *consulta = ConsultaSaldo::actual())
                QObject::connect(consulta, &ConsultaSaldo::finished, cajaCerrar);
        });
    } else if (escena == QLatin1String("saldo") && saldoPedido && !cerrada && conexiones() == 2) {
        cerrada = true;
        cajaCerrar();
    }
}

void empezar()
{
    auto *mano = new QTimer(QCoreApplication::instance());
    mano->setInterval(10);
    QObject::connect(mano, &QTimer::timeout, vigilar);
    mano->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(empezar)

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    escena = QString::fromLocal8Bit(argv[1]);
    return Main(argc, argv);
}
