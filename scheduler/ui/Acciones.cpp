#include "runtime/Forms.h"
#include "scheduler/clsNextTarea.h"
#include "scheduler/clsTareasPendientes.h"
#include "shell/ui/mdiMain.h"

#include <exception>

// The main window reaches the due-run queuing by name: a new queuer for every tick and one at
// its first activation.
namespace {
const bool registrado = [] {
    using runtime::Forms::registerAction;
    registerAction(QStringLiteral("clsTareasPendientes.VigilarDesde"), [](const QVariantList &) {
        clsTareasPendientes::VigilarDesde(clsNextTarea::Instante());
        return QVariant();
    });
    registerAction(QStringLiteral("clsTareasPendientes.ReLoad"),
                   [](const QVariantList &) { return QVariant(clsTareasPendientes().ReLoad()); });
    registerAction(
        QStringLiteral("clsTareasPendientes.PendientesEnviar"), [](const QVariantList &) {
            // The start-up goes on whatever happens here.
            try {
                return QVariant(
                    clsTareasPendientes().PendientesEnviar(runtime::Forms::find<mdiMain>()));
            } catch (const std::exception &) {
                return QVariant(0);
            }
        });
    return true;
}();
} // namespace
