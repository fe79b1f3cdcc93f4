#pragma once

#include "runtime/db.h"

#include <QDateTime>
#include <QObject>

#include <memory>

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
    qint16 terminar(Pasada &pasada);
    // Offers today's missed runs with one question and queues them on Yes; the number queued.
    // Throws db::Error at the first failure; the sends queued before it stay queued.
    qint16 PendientesEnviar(QWidget *owner = nullptr);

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
// start gate and looks for the first due send; each due run is queued in its own turn of the
// event loop, so a close or a tick that comes meanwhile is handled there, never inside the pass;
// it ends, opening the gate, before anyone hears of the end.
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
    // Called from inside a handler: says what was thrown.
    void logFallo();
    void fallar();
    void terminar(bool completa);

    clsTareasPendientes m_tareas;
    std::unique_ptr<clsTareasPendientes::Pasada> m_pasada;
    qint16 m_vencidos = 0;
    bool m_terminada = false;
};
