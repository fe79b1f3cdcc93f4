#include "sending/Estado.h"

EstadoEnvio &estadoEnvio()
{
    static EstadoEnvio estado;
    return estado;
}
