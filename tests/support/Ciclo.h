#pragma once

// Runs the send module's jobs to their end, as the windows' event loop would: a cycle or a
// batch started the way the tick starts it, then the events until it is over.

#include "addressbook/Publicacion.h"
#include "sending/CicloEnvio.h"
#include "sending/ConsultaSaldo.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/mdoImport.h"

#include <QEventLoop>
#include <QPointer>

namespace ciclo {

// Waits for a job started by SendMessage or SendMessageCanal; nothing when none started.
template <class Trabajo> bool esperar(Trabajo *trabajo)
{
    if (!trabajo)
        return false;
    QEventLoop bucle;
    QObject::connect(trabajo, &Trabajo::finished, &bucle, &QEventLoop::quit);
    bucle.exec();
    // The job is deleted at the next turn of the loop: the gate is open already.
    return true;
}

} // namespace ciclo

// One send cycle to its end; false when none started (sending off, or a routine running).
inline bool cicloEntero()
{
    return ciclo::esperar(SendMessage());
}

// An import to its end; nothing when none started.
inline bool importacionEntera(const QString &ruta, bool soloContactos, bool borrarOrigen,
                              const QString &lista, bool agregarContactos)
{
    return ciclo::esperar(msImportar(ruta, soloContactos, borrarOrigen, lista, agregarContactos));
}

// One account's batch to its end.
inline bool loteEntero(int canal)
{
    return ciclo::esperar(SendMessageCanal(canal));
}

// A balance query started by SendAutUsuario or SendAutCuenta, to its end: its result ("no
// empezó" when none started), and its values into `valores`.
inline QString saldoEntero(ConsultaSaldo *consulta, ValoresCuenta *valores = nullptr)
{
    if (!consulta)
        return QStringLiteral("no empezó");
    QString resultado;
    QObject::connect(consulta, &ConsultaSaldo::finished, [&resultado, valores, consulta] {
        resultado = consulta->resultado();
        if (valores)
            *valores = consulta->valores();
    });
    ciclo::esperar(consulta);
    return resultado;
}

// A list publication to its end; nothing when none started.
inline std::optional<publicacion::Resultado> publicacionEntera(PublicacionLista *trabajo)
{
    if (!trabajo)
        return std::nullopt;
    publicacion::Resultado r;
    QObject::connect(trabajo, &PublicacionLista::finished,
                     [&r, trabajo] { r = trabajo->resultado(); });
    ciclo::esperar(trabajo);
    return r;
}
