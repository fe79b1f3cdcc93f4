#pragma once

#include "runtime/BusyRoutine.h"
#include "runtime/db.h"
#include "sending/Trabajador.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"

#include <QObject>

#include <memory>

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
// Whether a deletion is written down and not over. Throws nothing.
bool Pendiente(db::Connection &c);

} // namespace vaciado

// "E&liminar Todos los Contactos" of a programmed send as a job of the send cycle's shape: it
// takes the start gate (a pass, quitting or another database wait for it, and the window it runs
// for refuses to close) under a busy pointer, deletes on its worker through a connection of its
// own, and ends, opening the gate, before anyone hears of the end.
class BorradoDestinatarios final : public QObject
{
    Q_OBJECT
public:
    BorradoDestinatarios(db::Connection &c, qint32 codigo, VentanaRutina ventana);
    ~BorradoDestinatarios() override;

    void start();
    // Once finished: the rows deleted and, after a failure, the database's description (the
    // rows not yet deleted then stay).
    int borrados() const { return m_borrados; }
    const QString &fallo() const { return m_fallo; }

Q_SIGNALS:
    void finished();

private:
    void hecho();

    qint32 m_codigo;
    BaseDeRutina m_origen;
    std::unique_ptr<RutinaEnCurso> m_enCurso;
    std::unique_ptr<runtime::BusyRoutine> m_ocupado;
    db::Connection m_propia;
    int m_borrados = 0;
    QString m_fallo;
    // Last: a job deleted under its step waits for it before anything the step uses goes.
    Trabajador m_trabajador;
};
