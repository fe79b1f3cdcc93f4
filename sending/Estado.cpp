/*
 * Keeps one send state for the program, made on first use, and refuses actions while a cycle runs.
 */
#include "sending/Estado.h"

#include "sending/Permisos.h"

EstadoEnvio &estadoEnvio()
{
    static EstadoEnvio estado;
    return estado;
}

bool RechazarDuranteEnvio(QWidget *owner, const QString &espera)
{
    if (!estadoEnvio().bEnviando)
        return false;
    permisos::MostrarRechazo(permisos::AvisoEnvio(espera), owner);
    return true;
}
