#pragma once

#include "runtime/db.h"

// Adding a long choice of recipients to a programmed send: a slice of rows per short
// transaction, the addition written down with its first slice, so that the write lock is never
// held for long. Until the addition is over its rows are no part of the send's runs; one a kill
// cut short is undone by the next due-run pass, so a send never goes to half a choice.
namespace anadido {

// Recipient messages written per transaction: a few milliseconds of the write lock.
constexpr int kFilasPorTramo = 2000;

// Writes down an addition to send `codigo` by this run of the program, inside the caller's
// transaction: the rows it adds are those after the highest there is now. Throws db::Error.
void Empezar(db::Connection &c, qint32 codigo);
// Whether the addition to send `codigo` is still written down; a pass may have undone one whose
// program it took for gone. Throws db::Error.
bool Sigue(db::Connection &c, qint32 codigo);
// Forgets the addition to send `codigo`, keeping the rows it wrote. Throws db::Error.
void Olvidar(db::Connection &c, qint32 codigo);
// The highest recipient row of send `codigo` that belongs to its runs: the rows of an addition
// under way are not theirs yet. Throws db::Error.
qint64 TopeDeEnvio(db::Connection &c, qint32 codigo);
// Undoes the next slice of an addition left by a run of the program that is over (a kill): the
// rows deleted, or -1 when none is left. With `identidad` given, the database must still be the
// one the pass started on. Throws db::Error, and then this slice is not written.
int Deshacer(db::Connection &c, const QString &identidad = {});
// Whether an addition left by a run of the program that is over waits to be undone. Throws
// nothing.
bool Pendiente(db::Connection &c);

} // namespace anadido
