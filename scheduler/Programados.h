#pragma once

#include "runtime/db.h"

#include <QList>
#include <QString>

// The programmed sends as their list windows show them, and what those windows do to them.
namespace programados {

struct Linea
{
    qint32 codigo = 0;
    QString nombre;
    QString mensajes;   // number of recipient messages
    QString programado; // the next run, "Finalizado", or "no" without a schedule
    QString ultimo;     // the last run or "nunca" beside a next run; empty otherwise
};

// Every programmed send in number order, its next run worked out by one calculator for the
// whole list. Throws db::Error.
QList<Linea> Lineas(const db::Connection &c);

// The number a new send takes: the highest + 1, or 1 for an empty table. Throws db::Error.
qint32 SiguienteCodigo(const db::Connection &c);

// Deletes a send with its recipient messages, together. Throws db::Error.
void Eliminar(db::Connection &c, qint32 codigo);

// Queues one message per recipient of the send at once, whatever its schedule, all together:
// the number of rows queued, or -1 when the send has no recipient message at all. Recipients
// whose contact was deleted are skipped. Throws db::Error, and then nothing is queued.
int EnviarAhora(db::Connection &c, qint32 codigo);

} // namespace programados
