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

// The windows take clicks while a cycle runs; the few actions that would change what it works
// on are refused through these. Each shows why (the send under way, then `espera`, the rest of
// the notice) and is true when the action must not go ahead.
inline const QString kEsperaEnvio =
    QStringLiteral("Espere a que termine el envío e inténtelo de nuevo.");
// Any action on the outbox as a whole, the database, an import or a forced send.
bool RechazarDuranteEnvio(QWidget *owner, const QString &espera = kEsperaEnvio);
// Deleting, changing or taking back one outbox row: refused while it is in the batch in flight.
bool RechazarMensajeEnLote(qint64 id, QWidget *owner);
// Deleting or changing an account: refused while the batch in flight is sent from it.
bool RechazarCuentaEnLote(int canal, QWidget *owner);
