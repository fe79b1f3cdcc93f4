#pragma once

#include "runtime/db.h"

#include <QDateTime>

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
