#pragma once

#include <QString>

// The send module: the send cycle over every account, the per-account batch and the balance
// query, with the shared state the windows read.

inline bool bEnviando = false;  // a send cycle is running
inline bool bImportado = false; // an import ran before this cycle
inline QString sMovil;          // mobile number from the last platform reply
inline QString sVersion;        // newest program version from the last platform reply

// One send cycle over every account with outbox rows (only while sending is switched on).
void SendMessage();
// The batch of one account.
void SendMessageCanal(int canal);
int GetMaxLote();

// Checks a user and plain password on the platform: the balance text, "-1" refused, "-2" no
// usable reply.
QString SendAutUsuario(const QString &usuario, const QString &clave, const QString &host);
// Checks a stored account and updates its row: as SendAutUsuario, "0" when there is no such
// account, "" when reading or writing the row fails.
QString SendAutCuenta(qint16 canal);
void CheckVersion();
void CheckVersionLog();
