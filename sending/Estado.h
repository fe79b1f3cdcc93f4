#pragma once

#include <QSet>
#include <QString>

class QWidget;

// What the send module shares with the windows: the send cycle and the balance query write it,
// the windows and the next cycle read it. One instance for the program, reached through
// estadoEnvio().
struct EstadoEnvio
{
    bool bEnviando = false;  // a send cycle is running
    bool bImportado = false; // an import ran before this cycle
    // The batch being posted, from the moment its rows are read until its reply is applied:
    // the windows stay live meanwhile, and these rows and this account must not change.
    QSet<qint64> lote;
    int canalLote = -1;
};

EstadoEnvio &estadoEnvio();

// What the user is told to do when an action meets a running send (see Permisos.h).
inline const QString kEsperaEnvio =
    QStringLiteral("Espere a que termine el envío e inténtelo de nuevo.");
// Closing while a cycle runs: shows why (the send under way, then `espera`, the rest of the
// notice) and is true when the close must not go ahead.
bool RechazarDuranteEnvio(QWidget *owner, const QString &espera = kEsperaEnvio);
