#pragma once

#include "sending/Estado.h"
#include "shell/Rutinas.h"

#include <QString>

// The send module: the send cycle over every account and its per-account batches
// (CicloEnvio.h, CicloEnvio.cpp, Lote.cpp), the replies kept until their database holds them
// (RespuestasPendientes.cpp), the balance query (ConsultaSaldo.h, ConsultaSaldo.cpp) and the
// version notices (VersionNueva.cpp), with the shared state the windows read (Estado.h).

class QWidget;
namespace db {
class Connection;
}

class CicloEnvio;
class LoteEnvio;
// Starts one send cycle over every account with outbox rows (only while sending is switched on)
// and returns it at once; it ends with its finished() signal. Nothing starts (nullptr) while a
// routine runs (see RutinaEnCurso), or with sending off: then a reply kept for the database is
// applied, if one waits.
CicloEnvio *SendMessage();
// Starts the batch of one account, as SendMessage does the cycle.
LoteEnvio *SendMessageCanal(int canal);
// Before another database is opened: the accepted replies kept for the open one are applied to
// it, or at least are on disk beside it. False, with the reason, while one would be left only in
// memory: the switch has to wait, or the reply would be lost.
bool PendientesAntesDeCambiarBase(QString *motivo = nullptr);
// As a database opens: the temporary copies a kill left of its kept reply go, and a reply the
// platform accepted before a kill is applied, before any window lists the outbox. False while
// the database cannot take it yet (another program holds it): the log says so, the outbox may
// not be changed by hand, and the next cycle applies it, with sending on or off.
bool AplicarPendientesAlAbrir(db::Connection &cn);
// Whether the user may change the outbox by hand now; otherwise false with the reason, for the
// user. Not while a reply the platform accepted waits for the open database: its messages went
// out already, and one deleted or corrected meanwhile would miss the history or go twice.
bool BandejaModificable(QString *motivo = nullptr);
// Before the program closes: false when the user chose to stay, because an accepted reply held
// only in memory would be posted again at the next start.
bool SalirSinPerderRespuestas(QWidget *owner);
// The batch size: maxlote of the options row, 25 when unset or outside 1..500.
int GetMaxLote();

namespace automation {
class Object;
}
// The message servlet's address on an account's stored host, as every post to the platform
// reads it (a batch, a balance query, a list publication): "/" unless the host ends with one,
// then the servlet path, "HTTP://" in front when the host does not begin with it. The editor
// stores a new account's host without the scheme.
QString UrlMensajes(const QString &host);
// Writes that address into a library object's URL.
void EscribirUrl(const automation::Object &envio, const QString &host);

// What a balance query reads from the platform's reply besides the balance. It is the query's
// own (see ConsultaSaldo): a batch answered meanwhile has values of its own.
struct ValoresCuenta
{
    QString movil;   // the account's registered mobile
    QString version; // newest program version announced
};
class ConsultaSaldo;
// Starts checking a user and plain password on the platform and returns the query at once; it
// ends with its finished() signal, its result and values read from it then. Nothing starts
// (nullptr) while a routine runs. `ventana`, the window that asks, refuses to close meanwhile.
ConsultaSaldo *SendAutUsuario(const QString &usuario, const QString &clave, const QString &host,
                              VentanaRutina ventana = {});
// As SendAutUsuario, for a stored account, whose row takes the reply.
ConsultaSaldo *SendAutCuenta(qint16 canal, VentanaRutina ventana = {});
// The notices of a newer program version than this one, as `version` announces it; a version
// that is no 16-bit whole number announces nothing. The log line, true when the question is due
// too (AnunciarVersion); the question itself (PreguntarVersion); the log line alone
// (CheckVersionLog).
bool AnunciarVersion(const QString &version);
void PreguntarVersion(const QString &version);
void CheckVersionLog(const QString &version);
