#pragma once

#include "runtime/db.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

// A programmed send's recipients into the outbox a slice at a time, each slice read and written in
// one short transaction, so that no queuing holds the database's write lock for long whatever the
// size of the send. The run is written down with its first slice and remembers how far it came:
// a run cut short by a kill is taken up again (RestosPendientes, then Seguir) and each recipient
// is queued once.
namespace cola {

// Recipients queued per transaction: a few milliseconds of the write lock.
constexpr int kFilasPorTramo = 500;

// The mark a due run leaves on its send: the send's last run becomes `marca`, only when it was
// older than `tarea` (another pass, or the start-up offer, may have queued the run already).
struct Marca
{
    QDateTime tarea;
    QDateTime marca;
};

// What queuing wrote.
struct Encolado
{
    int filas = 0;
    QStringList rechazados; // recipients no batch can post, left out
    bool terminado = false; // the run has nothing more to queue
};

// Starts a run of send `codigo` and queues its first slice, in one transaction. Nothing at all
// (no run, no mark) when no recipient of the send has a contact, or when `marca` is given and
// the send's last run is not older than its `tarea`. With `identidad` given, the database must
// still be the one the routine started on. Throws db::Error, and then nothing is written.
Encolado Empezar(db::Connection &c, qint32 codigo, const std::optional<Marca> &marca = {},
                 const QString &identidad = {});

// The next slice of the oldest run not yet finished, in one transaction; `terminado` when none
// is left. Throws db::Error, and then this slice is not written.
Encolado Seguir(db::Connection &c, const QString &identidad = {});

// Whether a run is still unfinished (a kill cut it short, or it is being queued). Throws nothing.
bool HayRestos(db::Connection &c);

// A whole run: Empezar, then Seguir until it is over. The rows of every slice.
Encolado Entero(db::Connection &c, qint32 codigo, const std::optional<Marca> &marca = {},
                const QString &identidad = {});

} // namespace cola
