#pragma once

#include "runtime/BusyRoutine.h"
#include "runtime/db.h"
#include "sending/Trabajador.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"

#include <QObject>

#include <memory>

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

// The deletion of every listed contact as a job of the send cycle's shape: it takes the start
// gate (what conflicts with it, quitting or another database, is refused with its message) under
// a busy pointer, deletes on its worker through a connection of its own, and ends, opening the
// gate, before anyone hears of the end.
class BorradoContactos final : public QObject
{
    Q_OBJECT
public:
    BorradoContactos(db::Connection &c, VentanaRutina ventana);
    ~BorradoContactos() override;

    void start();
    // Once finished: the contacts deleted and, after a failure, the database's description
    // (the contacts not yet deleted then stay).
    int borrados() const { return m_borrados; }
    const QString &fallo() const { return m_fallo; }

Q_SIGNALS:
    void finished();

private:
    void hecho();

    db::Connection &m_conexion;
    BaseDeRutina m_origen;
    std::unique_ptr<RutinaEnCurso> m_enCurso;
    std::unique_ptr<runtime::BusyRoutine> m_ocupado;
    db::Connection m_propia;
    int m_borrados = 0;
    QString m_fallo;
    // Last: a job deleted under its step waits for it before anything the step uses goes.
    Trabajador m_trabajador;
};
