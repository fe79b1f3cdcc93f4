#pragma once

#include "runtime/db.h"
#include "shell/BorradoPorTramos.h"

// Deleting every contact the contacts window lists (those whose account exists), with their
// list memberships and their places in programmed sends: a slice of contacts per short
// transaction, the deletion written down with its first slice, so that the write lock is never
// held for long and a kill midway is finished by the next due-run pass: the book is emptied
// whole, never left half.
namespace borrado {

// Contacts deleted per transaction.
constexpr int kContactosPorTramo = 500;

// Whether some programmed send has a listed contact among its recipients, which the deletion
// takes out of it. Throws db::Error.
bool HayDestinatariosProgramados(const db::Connection &c);

// Writes down the deletion of every contact listed now. Throws db::Error.
void Empezar(db::Connection &c);
// Deletes the next slice of a deletion written down: the contacts deleted, and 0 once none is
// left (the deletion is then over and forgotten). With `identidad` given, the database must
// still be the one the routine started on. Throws db::Error, and then this slice is not written.
int Seguir(db::Connection &c, const QString &identidad = {});
// Forgets a deletion written down, leaving the contacts not yet deleted. Throws db::Error.
void Abandonar(db::Connection &c);
// Whether a deletion is written down and not over. Throws nothing.
bool Pendiente(db::Connection &c);

} // namespace borrado

// The deletion of every listed contact, as a job of the start gate.
class BorradoContactos final : public BorradoPorTramos
{
public:
    BorradoContactos(db::Connection &c, VentanaRutina ventana);
};
