#pragma once

// The reply of one post as the program keeps it until its database holds it: in memory, and in
// a file beside the database, so that neither a kill nor a database that cannot take it yet
// makes the batch go twice or loses it.

#include "runtime/db.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

namespace quadrel {

struct ItemRespuesta
{
    qint64 id = 0; // the outbox row
    int parte = 1; // the part of a long message; 1 for a message of one part
    QString destino, mensaje, comentario;
    bool aceptado = false;
    // The platform took the batch but gave this message no result that could be read: it
    // leaves the outbox for the history with that said, as it may have gone.
    bool sinResultado = false;
};

// A long row: the text its parts were cut from, and how many there are.
struct Troceado
{
    QString texto;
    int partes = 0;
};

struct Respuesta
{
    QString id;   // random: marks it applied in its database
    QString base; // the identity of the database it belongs to
    int canal = 0;
    QVariant canalCuenta; // the account row's first column, as the history records it
    QString crem;
    bool cuenta = false; // the account row is updated with the values below
    QVariant saldo;
    QString remitente;
    QString movil;
    QList<ItemRespuesta> items;
    QHash<qint64, Troceado> largos;
    // Read back from its file: it may have reached the database before the program was killed.
    // One kept by this run never did, since its transaction was rolled back.
    bool leidaDelDisco = false;
};

// "57" is row 57 (its first part when it is long); "X2X57" the second part of row 57.
std::pair<qint64, int> filaDeClave(const QString &clave);

// Applies a reply in one transaction: the history, the outbox and the account row change
// together or not at all, and nothing else runs in between. A reply read back from its file may
// have reached the database before a kill: its rows that are gone were applied then. A reply
// this run kept never did, so a row of it the user deleted meanwhile still reaches the history:
// the message went out.
// False when the database holds it already. Either way, on return the database holds it on disk,
// so that its kept file may go.
bool aplicarRespuesta(db::Connection &cn, const Respuesta &r, bool guardada);

// Removes a kept file whose replies are all in its database; false with the reason when it
// stays. Tests put a refusing one in place, as a folder that takes no removals would be: a test
// run as root cannot make one. An empty one puts the plain removal back.
using QuitarFichero = std::function<bool(const QString &ruta, QString *error)>;
void ponerQuitarFichero(QuitarFichero quitar);

// The path a database's replies go by: its file's own path, whatever symbolic link reached it,
// as SQLite names its log beside it. Its kept file is this path with "-pendiente".
QString basePendientes(const db::Connection &cn);
// The replies of each database, by its path: opening another database drops none of them.
QHash<QString, QList<Respuesta>> &pendientes();
// Writes the replies kept for a database whole, or removes its file when none is left; a line
// for the log when that fails (the replies stay in memory meanwhile).
std::optional<QString> guardarPendientes(const QString &base);
// The replies waiting for the open database: those of this run, which its kept file mirrors, or
// when there are none, the ones a kept file left by a kill holds. A file that cannot be read whole,
// or that is another database's, is set aside and named in the log; nothing of it is applied. A
// file this run could not remove or set aside is not read again.
QList<Respuesta> &pendientesDe(db::Connection &cn, const QString &identidad);
// The lines a reply leaves in the log once it is in the database.
void registrarRespuesta(const Respuesta &r, const QString &saldo);
// Applies the replies kept for the open database; false while one still cannot be written, and
// then nothing may be posted.
bool aplicarPendientes(db::Connection &cn);
// Whether a reply the platform accepted waits for the open database: one in memory, or a kept
// file left by a kill and not read yet.
bool respuestaEnEspera(db::Connection &cn);

} // namespace quadrel
