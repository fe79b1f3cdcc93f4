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

// Deletes the rows sent before a day. Throws db::Error.
void BorrarAnteriores(db::Connection &c, const QDate &fecha);
// Throws db::Error.
void BorrarTodo(db::Connection &c);

} // namespace historico
