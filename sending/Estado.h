#pragma once

#include <QString>

// What the send module shares with the windows: the send cycle and the balance query write it,
// the windows and the next cycle read it. One instance for the program, reached through
// estadoEnvio().
struct EstadoEnvio
{
    bool bEnviando = false;  // a send cycle is running
    bool bImportado = false; // an import ran before this cycle
    QString sMovil;          // mobile number from the last platform reply
    QString sVersion;        // newest program version from the last platform reply
};

EstadoEnvio &estadoEnvio();
