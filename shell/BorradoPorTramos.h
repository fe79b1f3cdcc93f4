#pragma once

#include "runtime/BusyRoutine.h"
#include "runtime/db.h"
#include "sending/Trabajador.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"

#include <QObject>

#include <functional>
#include <memory>

// A deletion of many rows as a job of the send cycle's shape: it takes the start gate (what
// conflicts with it, quitting or another database, is refused with its message) under a busy
// pointer, deletes on its worker through a connection of its own, a slice per short transaction
// after the deletion is written down, and ends, opening the gate, before anyone hears of the end.
class BorradoPorTramos : public QObject
{
    Q_OBJECT
public:
    struct Pasos
    {
        // Writes the deletion down, in a transaction of its own.
        std::function<void(db::Connection &)> empezar;
        // Deletes the next slice: the rows deleted, or -1 once the deletion is over. With the
        // identity given, the database must still be the one the job started on.
        std::function<int(db::Connection &, const QString &identidad)> seguir;
        // Forgets the deletion after a failure, leaving the rows not yet deleted.
        std::function<void(db::Connection &)> abandonar;
    };

    BorradoPorTramos(db::Connection &c, Rutina rutina, VentanaRutina ventana, Pasos pasos);
    ~BorradoPorTramos() override;

    void start();
    // Once finished: the rows deleted and, after a failure, the database's description (the
    // rows not yet deleted then stay).
    int borrados() const { return m_borrados; }
    const QString &fallo() const { return m_fallo; }

Q_SIGNALS:
    void finished();

private:
    void hecho();

    Rutina m_rutina;
    Pasos m_pasos;
    BaseDeRutina m_origen;
    std::unique_ptr<RutinaEnCurso> m_enCurso;
    std::unique_ptr<runtime::BusyRoutine> m_ocupado;
    db::Connection m_propia;
    int m_borrados = 0;
    QString m_fallo;
    // Last: a job deleted under its step waits for it before anything the step uses goes.
    Trabajador m_trabajador;
};
