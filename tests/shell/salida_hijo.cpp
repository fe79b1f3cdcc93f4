// The real program, left through its menu's "Salir" once its start-up is over and the send
// window is up; the first-run choice, when it is asked, is closed (which also leaves).
#include "runtime/Forms.h"
#include "sending/ui/frmEnvio.h"
#include "shell/Rutinas.h"
#include "shell/ui/Main.h"
#include "shell/ui/mdiMain.h"

#include <QAction>
#include <QApplication>
#include <QThread>
#include <QTimer>

namespace {

void salirTrasElArranque()
{
    auto *vigia = new QTimer(qApp);
    vigia->setInterval(50);
    QObject::connect(vigia, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->close();
            return;
        }
        // The main loop, not a routine's wait inside the start-up, and the start-up's balance
        // check over: the send window may be up before its reply is in.
        mdiMain *main = runtime::Forms::find<mdiMain>();
        frmEnvio *envio = runtime::Forms::find<frmEnvio>();
        if (main && envio && envio->isVisible() && QThread::currentThread()->loopLevel() == 1 &&
            !RutinaEnCurso::enCurso())
            main->accion(QStringLiteral("keyExit"))->trigger();
    });
    vigia->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(salirTrasElArranque)

int main(int argc, char **argv)
{
    return Main(argc, argv);
}
