/*
 * An invalid result from mdiMain.msEstadoEnvio means there is no main window to ask. Both the
 * reading and the setting of the switch then fall back to the stored option.
 */
#include "sending/ui/InterruptorEnvio.h"

#include "runtime/Forms.h"
#include "shell/Opciones.h"

#include <QVariant>

namespace interruptor {

bool EnvioActivo()
{
    const QVariant estado = runtime::Forms::run(QStringLiteral("mdiMain.msEstadoEnvio"));
    if (estado.isValid())
        return estado.toBool();
    return opciones::EnvioActivoGuardado();
}

void CambiarEnvio(bool activo)
{
    if (runtime::Forms::run(QStringLiteral("mdiMain.msEstadoEnvio")).isValid())
        runtime::Forms::run(QStringLiteral("mdiMain.msActualizarEstadoEnvio"), {activo});
    else
        opciones::GuardarEnvioActivo(activo);
}

} // namespace interruptor
