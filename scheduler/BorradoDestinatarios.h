#pragma once

#include "runtime/db.h"
#include "shell/BorradoPorTramos.h"

// Deleting every recipient message of a programmed send: a slice of rows per short transaction,
// the deletion written down before its first slice, so that the write lock is never held for
// long and a kill midway is finished by the next due-run pass: the send is emptied whole, never
// left half, and no run of it is queued in between.
namespace vaciado {

// Recipient messages deleted per transaction: a few milliseconds of the write lock.
constexpr int kFilasPorTramo = 2000;

// Writes down the deletion of every recipient message send `codigo` has now. Throws db::Error.
void Empezar(db::Connection &c, qint32 codigo);
// Deletes the next slice of the oldest deletion written down: the rows deleted, or -1 when no
// deletion is left. A deletion whose last slice this is, is forgotten with it. With `identidad`
// given, the database must still be the one the routine started on. Throws db::Error, and then
// this slice is not written.
int Seguir(db::Connection &c, const QString &identidad = {});
// Forgets the deletion of send `codigo`, leaving the rows not yet deleted. Throws db::Error.
void Abandonar(db::Connection &c, qint32 codigo);
// One slice of a deletion of a send's recipient rows written down in table `marcas` (its
// Automatico and Tope; of its rows `filtro`, given `valores`, lets through, the oldest counts):
// up to a slice of the send's rows on side `lado` of the top ("<=" or ">") go, and the mark with
// the last of them, in one transaction that first checks the database is still the one of
// `identidad` (see ComprobarBaseDeRutina, `trabajo`). The rows deleted, or -1 when no mark is
// left. Throws db::Error, and then this slice is not written.
int TramoMarcado(db::Connection &c, const QString &marcas, const QString &filtro,
                 const QVariantList &valores, const QString &lado, const QString &identidad,
                 const QString &trabajo);
// Whether a deletion is written down and not over. Throws nothing.
bool Pendiente(db::Connection &c);

} // namespace vaciado

// "E&liminar Todos los Contactos" of a programmed send, as a job of the start gate: the window
// it runs for refuses to close meanwhile.
class BorradoDestinatarios final : public BorradoPorTramos
{
public:
    BorradoDestinatarios(db::Connection &c, qint32 codigo, VentanaRutina ventana);
};
