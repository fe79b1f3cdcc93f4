#pragma once

#include "runtime/db.h"

#include <QDate>
#include <QString>

#include <memory>

// The sent history (HEnvios) as its window reads and empties it. The readers step through the
// columns Registro, Abonado, crem, Canal, Mensaje, Resultado, rowid; each throws db::Error when
// its statement cannot run.
namespace historico {

// The newest dated rows first (the same date: the last stored first), at most `limite`.
std::unique_ptr<db::Cursor> Fechados(const db::Connection &c, int limite);
// The same order, from the row after (registro, rowid) on.
std::unique_ptr<db::Cursor> FechadosDespues(const db::Connection &c, const QString &registro,
                                            qint64 rowid, int limite);
// Rows without a date, the last stored first.
std::unique_ptr<db::Cursor> SinFecha(const db::Connection &c);
// The rows stored after the row `rowid`, in the order of `Fechados`.
std::unique_ptr<db::Cursor> Posteriores(const db::Connection &c, qint64 rowid);

// What sending a history row again came to.
enum class Reenvio {
    Encolado,        // in the outbox
    DestinoNoValido, // a number no batch could post (a simulated send keeps none): not queued
    Borrado,         // the row is no longer in the history: nothing queued
};
// Queues the message of the history row `rowid` again, as it went: its recorded text, which holds
// its account's start and end texts already, so the batch adds none; from the account it went
// from while that account exists, else the principal one. Throws db::Error.
Reenvio Reenviar(db::Connection &c, qint64 rowid);

// Deletes the rows sent before a day. Throws db::Error.
void BorrarAnteriores(db::Connection &c, const QDate &fecha);
// Throws db::Error.
void BorrarTodo(db::Connection &c);

} // namespace historico
