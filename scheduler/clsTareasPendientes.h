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

    // Queues every run whose time has just been reached; the number of sends found due.
    qint16 ReLoad();
    // Offers today's missed runs with one question and queues them on Yes; the number queued.
    // Throws db::Error at the first failure; the sends queued before it stay queued.
    qint16 PendientesEnviar(QWidget *owner = nullptr);

private:
    // One run of a send: its recipients' rows and its new last run, all or nothing. The number
    // of rows queued; none (and the last run untouched) when no recipient has a contact.
    int encolar(qint32 codigo, const QDateTime &ultimaTarea);

    db::Connection &m_connection;
};
