#include "shell/ui/Main.h"

#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/QtDialogs.h"
#include "runtime/SingleInstance.h"
#include "shell/ui/frmpwd.h"
#include "shell/ui/mdiMain.h"

#include <QApplication>

#include <exception>

int Main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cvmensms"));
    QApplication::setApplicationDisplayName(runtime::applicationTitle());

    runtime::SingleInstance instance;
    if (!instance.isFirst())
        return 0;

    runtime::installDesktopServices();
    try {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        main->show();
        QApplication::processEvents();
        if (ComprobarAcceso(main))
            runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
    } catch (const std::exception &e) {
        runtime::MsgBox(QStringLiteral("Error nº") + QStringLiteral("0") + QStringLiteral("   ") +
                            QString::fromUtf8(e.what()),
                        runtime::Icon::None, runtime::Buttons::OK);
    }
    return QApplication::exec();
}
