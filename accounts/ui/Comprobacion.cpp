/*
 * Starts the platform check of a typed user and password and disables the window until the check's
 * finished signal. It then re-enables the window and hands the check's result text and values to
 * despues.
 */
#include "accounts/ui/Comprobacion.h"

#include "sending/ConsultaSaldo.h"

#include <QWidget>

bool ComprobarCuentaEn(QWidget *ventana, const QString &usuario, const QString &clave,
                       std::function<void(const QString &, const ValoresCuenta &)> despues)
{
    ConsultaSaldo *consulta = SendAutUsuario(usuario, clave, QString(), ventana);
    if (!consulta)
        return false;
    ventana->setEnabled(false);
    // The window is the connection's context, so no callback runs once the window has been
    // destroyed.
    QObject::connect(consulta, &ConsultaSaldo::finished, ventana,
                     [ventana, consulta, despues = std::move(despues)] {
                         ventana->setEnabled(true);
                         despues(consulta->resultado(), consulta->valores());
                     });
    return true;
}
