#pragma once

#include "sending/Estado.h"

#include <QString>

#include <functional>

// The send module: the send cycle over every account and its per-account batches
// (CicloEnvio.h, CicloEnvio.cpp, Lote.cpp), the replies kept until their database holds them
// (RespuestasPendientes.cpp), the balance query (ConsultaSaldo.cpp), the version notices
// (VersionNueva.cpp) and the worker thread of a short blocking step (SinBloquear.cpp), with the
// shared state the windows read (Estado.h).

// Runs a short blocking step (a balance query's post, a list publication's) on a worker thread
// while the windows go on repainting; timers still run. The user's input meanwhile is dropped
// under a busy cursor (runtime::BusyRoutine), never replayed later. The step's exception reaches
// the caller. The send cycle does not wait this way: it is a job resumed by its worker's end.
void sinBloquear(const std::function<void()> &paso);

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
// The message servlet's address on a host: "/" unless the host ends with one, then the servlet
// path.
QString UrlMensajes(const QString &host);
// Writes the address into a library object's URL, with "HTTP://" in front when the URL it reads
// back has no such scheme.
void EscribirUrl(const automation::Object &envio, const QString &host);

// What a check reads from the platform's reply besides the balance. It travels with the check:
// a batch answered while the check waits (input stays live during a post) has values of its own.
struct ValoresCuenta
{
    QString movil;   // the account's registered mobile
    QString version; // newest program version announced
};
// Checks a user and plain password on the platform: the balance text, "-1" refused, "-2" no
// usable reply; the reply's other values into `valores`.
QString SendAutUsuario(const QString &usuario, const QString &clave, const QString &host,
                       ValoresCuenta *valores = nullptr);
// Checks a stored account and updates its row: as SendAutUsuario, "0" when there is no such
// account, "" when reading or writing the row fails.
QString SendAutCuenta(qint16 canal, ValoresCuenta *valores = nullptr);
// The notices of a newer program version than this one, as `version` announces it: a question
// and a log line, or the log line alone.
void CheckVersion(const QString &version);
void CheckVersionLog(const QString &version);
