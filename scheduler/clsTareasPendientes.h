#pragma once

#include "runtime/db.h"
#include "sending/Trabajador.h"
#include "shell/TablasEstado.h"

#include <QDateTime>
#include <QObject>

#include <memory>

class EncoladoProgramados;
class QWidget;

// Turns the programmed runs that have come due into outbox rows: on every tick of the main
// timer, and once at start-up for the runs of today that were missed.
class clsTareasPendientes
{
public:
    clsTareasPendientes();
    explicit clsTareasPendientes(db::Connection &connection);

    // Queues every run that has come due since the previous pass, each once, at most the latest
    // one per send; the number of sends found due. Does nothing (0) inside another pass.
    qint16 ReLoad();
    // The same pass a send at a time (PasadaProgramados): begun, then each due send found and
    // queued in turn, then ended.
    struct Pasada;
    bool empezar(Pasada &pasada);
    bool buscar(Pasada &pasada);
    void encolarVencido(Pasada &pasada);
    // The due send could not be queued: said, and looked at again by the next pass.
    void noEncolado(Pasada &pasada, const db::Error &e);
    qint16 terminar(Pasada &pasada);
    // The windows hear that runs were queued.
    static void avisarEncolados();
    // Offers today's missed runs with one question and, on Yes, starts the job that queues them
    // (at once, or once the routine that runs has ended); nothing when no question came or the
    // answer was No. Throws db::Error when the sends cannot be read.
    EncoladoProgramados *PendientesEnviar(QWidget *owner = nullptr);

    // Where the passes of this process start looking: the instant the main timer first runs.
    // Without one (or with the clock set back before it) a pass looks back one minute.
    static void VigilarDesde(const QDateTime &desde);

private:
    // One run of a send: its recipients' rows and its new last run `marca`, all or nothing. The
    // number of rows queued; none, and the last run untouched, when no recipient has a contact
    // or the run is no longer later than the send's last run (queued meanwhile).
    int encolar(qint32 codigo, const QDateTime &tarea, const QDateTime &marca);

    db::Connection &m_connection;
};

// A due-run pass as a job of the send cycle's shape (see sending/CicloEnvio.h): start() takes the
// start gate and looks for the first due send; each due run is queued on the worker, so a close
// or a tick that comes meanwhile is handled by the event loop, never inside the pass; it ends,
// opening the gate, before anyone hears of the end. It writes only into the database it started
// on.
class PasadaProgramados final : public QObject
{
    Q_OBJECT
public:
    explicit PasadaProgramados(db::Connection &connection);
    ~PasadaProgramados() override;

    // True when it goes on as a job: a send came due. False when it was over at once (nothing
    // due, another pass running): then it says nothing more, and its caller deletes it.
    bool start();
    // The number of sends found due, once finished.
    qint16 vencidos() const;

Q_SIGNALS:
    void finished();

private:
    void paso();
    // The worker's step is over: its rows committed, or what it threw.
    void encolado();
    // Called from inside a handler: says what was thrown.
    void logFallo();
    void fallar();
    void terminar(bool completa);

    db::Connection &m_conexion;
    clsTareasPendientes m_tareas;
    std::unique_ptr<clsTareasPendientes::Pasada> m_pasada;
    // The database the pass started on, and its connection of the worker's (the worker's
    // while a step runs).
    BaseDeRutina m_origen;
    db::Connection m_propia;
    QStringList m_rechazados;
    bool m_restos = false;     // runs a kill left half queued, to finish first
    bool m_hayVencido = false; // a due send was found, to be queued next
    // Last: a pass deleted under its step waits for it before anything the step uses goes.
    Trabajador m_trabajador;
    qint16 m_vencidos = 0;
    bool m_terminada = false;
};
