#include "shell/ui/Main.h"

#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/QtDialogs.h"
#include "runtime/SingleInstance.h"
#include "runtime/automation.h"
#include "runtime/db.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"
#include "shell/ui/frmpwd.h"
#include "shell/ui/mdiMain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTranslator>

#include <exception>
#include <stdexcept>

namespace {

constexpr int kErrInvalidArgument = 5;

void mostrarError(int numero, const QString &descripcion)
{
    runtime::MsgBox(QStringLiteral("Error nº") + QString::number(numero) + QStringLiteral("   ") +
                        descripcion,
                    runtime::Icon::None, runtime::Buttons::OK);
}

} // namespace

void EjecutarConManejador(const std::function<void()> &pasos)
{
    try {
        pasos();
    } catch (const automation::Error &e) {
        mostrarError(e.number, automation::userText(e));
    } catch (const db::Error &e) {
        mostrarError(e.number(), e.description());
    } catch (const std::invalid_argument &) {
        mostrarError(kErrInvalidArgument, CausaDelError());
    } catch (...) {
        mostrarError(0, CausaDelError());
    }
}

void IniciarVentanas()
{
    mdiMain *main = runtime::Forms::get<mdiMain>();
    // The first activation may end long after the window shows (its balance query answers late).
    // The gate comes from the event loop, under no handler of the window's.
    QObject::connect(
        main, &mdiMain::primeraActivacionTerminada, main,
        [main] {
            EjecutarConManejador([main] {
                if (ComprobarAcceso(main))
                    runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
            });
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    main->show();
}

int Main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cvmensms"));
    // Whatever way the program leaves, its windows go while the application still stands: a
    // web page must not outlive the browser profile Qt drops with the application, nor a view
    // the event loop it schedules its updates on.
    const auto sinVentanas = qScopeGuard([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QPointer<QWidget>> ventanas;
        for (QWidget *w : runtime::Forms::loaded())
            ventanas << w;
        for (const QPointer<QWidget> &w : std::as_const(ventanas))
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });

    runtime::SingleInstance instance;
    if (!instance.isFirst())
        return 0;

    // Qt's own dialogs (the file chooser, the input box, the standard buttons) speak the
    // program's language, whatever the desktop's.
    QTranslator qtEspanol;
    if (qtEspanol.load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtEspanol);

    // The application title is what every box without a caption of its own carries
    // (runtime::applicationTitle); it is not the display name, which Qt would append to every
    // window's caption.
    runtime::installDesktopServices();
#if QT_CONFIG(sessionmanager)
    // The desktop session ends: it waits for a routine as closing the main window does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &sesion) {
        if (!RutinaEnCurso::enCurso())
            return;
        if (sesion.allowsInteraction()) {
            RechazarSalida(runtime::Forms::find<mdiMain>());
            sesion.release();
        }
        sesion.cancel();
    });
#endif
    EjecutarConManejador(IniciarVentanas);
    // The user may leave during the start-up (no database to open, no account wanted).
    if (const std::optional<int> code = mdiMain::salidaPedida())
        return *code;
    return QApplication::exec();
}
