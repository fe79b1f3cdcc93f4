#pragma once

#include "runtime/db.h"
#include "sending/Outbox.h"
#include "sending/Trabajador.h"

#include <QObject>

// The outbox counted without holding the windows: a large outbox takes its count longer than a
// frame, so the send window's timer has it counted on a worker, through a connection of the
// counter's own to the same file. Nothing here writes.
class CuentaBandeja final : public QObject
{
    Q_OBJECT
public:
    explicit CuentaBandeja(QObject *parent = nullptr);
    ~CuentaBandeja() override;

    // Counts the outbox of the database at `archivo`. Asked while a count runs, nothing: the
    // timer asks again at its next tick.
    void pedir(const QString &archivo);

Q_SIGNALS:
    // The count of the database at `archivo`, with its highest Id; a count that fails says
    // nothing, and the list stays as it was, as the timer's count at once did.
    void contada(const QString &archivo, const outbox::Marca &marca);

private:
    void alVolver();

    db::Connection m_conexion;
    QString m_archivo;
    outbox::Marca m_marca;
    // Last: a counter deleted under its count waits for it before anything the count uses goes.
    Trabajador m_trabajador;
};
