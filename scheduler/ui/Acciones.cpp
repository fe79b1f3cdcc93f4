#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "scheduler/EncoladoProgramados.h"
#include "scheduler/clsNextTarea.h"
#include "scheduler/clsTareasPendientes.h"
#include "shell/mdoMain.h"
#include "shell/ui/mdiMain.h"

#include <memory>

// The main window reaches the due-run queuing by name: a pass for every tick and one queuer at
// its first activation.
namespace {
const bool registrado = [] {
    using runtime::Forms::registerAction;
    registerAction(QStringLiteral("clsTareasPendientes.VigilarDesde"), [](const QVariantList &) {
        clsTareasPendientes::VigilarDesde(clsNextTarea::Instante());
        return QVariant();
    });
    // The tick's pass is a job: what is handed back is the job, which says when it is over.
    // With nothing due it is over at once, and the tick goes on at once.
    registerAction(QStringLiteral("clsTareasPendientes.ReLoad"), [](const QVariantList &) {
        auto pasada = std::make_unique<PasadaProgramados>(cnBaseDatos());
        if (!pasada->start())
            return QVariant();
        return QVariant::fromValue<QObject *>(pasada.release());
    });
    registerAction(
        QStringLiteral("clsTareasPendientes.PendientesEnviar"), [](const QVariantList &) {
            // The start-up goes on whatever happens here, but the user, who may just have said
            // Yes, learns that the missed runs were not all queued, and why.
            auto fallo = [](const QString &descripcion) {
                runtime::MsgBox(QStringLiteral("Error inesperado:") + QStringLiteral("\r\n") +
                                    descripcion,
                                runtime::Icon::Critical, runtime::Buttons::OK, {}, 1,
                                runtime::Forms::find<mdiMain>());
            };
            try {
                EncoladoProgramados *job =
                    clsTareasPendientes().PendientesEnviar(runtime::Forms::find<mdiMain>());
                if (!job)
                    return QVariant(0);
                QObject::connect(job, &EncoladoProgramados::finished, job, [job, fallo] {
                    if (!job->fallo().isEmpty())
                        fallo(job->fallo());
                });
                // The job, which says when it is over.
                return QVariant::fromValue<QObject *>(job);
            } catch (const db::Error &e) {
                fallo(e.description());
                return QVariant(0);
            }
        });
    return true;
}();
} // namespace
