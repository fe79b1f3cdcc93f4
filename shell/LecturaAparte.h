#pragma once

#include "runtime/db.h"
#include "sending/Trabajador.h"

#include <QString>

#include <utility>

// A read that takes longer than the windows may wait (a whole address book, a long programmed
// send): done on a worker through a read-only connection of its own to the database's file, so
// that neither the windows nor the main connection wait for it, and nothing it reads is ever
// half written. What the read fills is the read's alone until its end is heard. A window keeps
// its reader as its last member: freed under a read, it waits for the read before anything the
// read uses goes.
class LecturaAparte
{
public:
    // Runs `leer(conexion)` on the worker, the connection open on `archivo`; `alVolver`, a slot
    // of `ventana`, runs on the window's thread once it is over.
    template <class Leer, class Ventana>
    void empezar(const QString &archivo, Ventana *ventana, Leer leer, void (Ventana::*alVolver)())
    {
        m_trabajador.empezar(
            ventana,
            [archivo, leer = std::move(leer)]() mutable {
                db::Connection conexion;
                QString motivo;
                if (!conexion.open(archivo, db::kModeRead, &motivo))
                    throw db::Error(db::ErrorKind::Other, motivo);
                leer(conexion);
            },
            alVolver);
    }

    // Whether a read was started and its end not yet heard.
    bool ocupado() const { return m_trabajador.ocupado(); }

    // Called from `alVolver`: the read is over; throws what it threw.
    void recoger() { m_trabajador.recoger(); }

private:
    Trabajador m_trabajador;
};
