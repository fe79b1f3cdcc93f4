/*
 * Registers the send window's routines by name in runtime::Forms, once during static
 * initialization, so other windows can run them without including the window. Most of them act
 * only on the window that is already open and return an empty QVariant when it is not. Show
 * creates the window if needed and reports whether it was shown. hayRetirado answers false when no
 * window is open.
 */
#include "runtime/Forms.h"
#include "sending/ui/frmEnvio.h"

// The send window's routines other windows call by name.
namespace {

// A routine of the open window; nothing when the window is not open.
void enVentana(const QString &name, void (frmEnvio::*routine)())
{
    // The member pointer is captured by value, so each registered action calls its own routine on
    // whatever window is open when it runs.
    runtime::Forms::registerAction(name, [routine](const QVariantList &) {
        if (frmEnvio *form = runtime::Forms::find<frmEnvio>())
            (form->*routine)();
        return QVariant();
    });
}

// Runs once at static initialization, so every action exists before any window asks for it.
const bool registrado = [] {
    using runtime::Forms::registerAction;
    registerAction(QStringLiteral("frmEnvio.Show"), [](const QVariantList &) {
        frmEnvio *form = runtime::Forms::get<frmEnvio>();
        // When the window reports descargado() after get, it is unloaded through Forms and the
        // caller gets false; otherwise it is shown as a child and the caller gets true.
        if (form->descargado()) {
            runtime::Forms::unload<frmEnvio>();
            return QVariant(false);
        }
        runtime::Forms::showChild(form);
        return QVariant(true);
    });
    enVentana(QStringLiteral("frmEnvio.msCargarCanales"), &frmEnvio::msCargarCanales);
    enVentana(QStringLiteral("frmEnvio.msActualizaLista"), &frmEnvio::msActualizaLista);
    enVentana(QStringLiteral("frmEnvio.devolverRetirado"), &frmEnvio::devolverRetirado);
    registerAction(QStringLiteral("frmEnvio.hayRetirado"), [](const QVariantList &) {
        const frmEnvio *form = runtime::Forms::find<frmEnvio>();
        return QVariant(form && form->hayRetirado());
    });
    // The only routine that takes an argument, read as a bool; a missing argument gives an invalid
    // QVariant, so it reads as false.
    registerAction(QStringLiteral("frmEnvio.msEstadoEnvio"), [](const QVariantList &args) {
        if (frmEnvio *form = runtime::Forms::find<frmEnvio>())
            form->msEstadoEnvio(args.value(0).toBool());
        return QVariant();
    });
    enVentana(QStringLiteral("frmEnvio.txtMensaje_cambiar"), &frmEnvio::txtMensaje_cambiar);
    return true;
}();

} // namespace
