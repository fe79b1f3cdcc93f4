#pragma once

#include "shell/TablasEstado.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class RutinaEnCurso;

// The send cycle and its batches are jobs, not calls: start() queues the first phase and
// returns, each phase does its short work on the main thread and ends by starting the next, and
// the last emits finished() and deletes the job. The waits (the next second, the post) run on a
// worker whose end resumes the job. Nothing of a job stands on the stack of the window that
// started it, so a box the user keeps open meanwhile neither holds it nor runs under it, and a
// window closed meanwhile takes nothing of it along.

// One batch of one account: its rows are read and its request built, the worker waits for the
// next second and posts it, and the moment the post returns its reply is kept on disk and then
// applied. For as long as it lives, its rows and its account are the batch's (see Estado.h).
class LoteEnvio final : public QObject
{
    Q_OBJECT
public:
    explicit LoteEnvio(int canal, QObject *parent = nullptr);
    ~LoteEnvio() override;

    void start();
    // False when its accepted reply could not be written to the database: nothing else may be
    // posted before it is.
    bool seguir() const;
    // The newest program version its reply announced.
    QString version() const;

Q_SIGNALS:
    void finished();

private:
    void preparar();
    void alVolver();
    void terminar();

    struct Datos;
    std::unique_ptr<Datos> d;
};

// One cycle over every account with outbox rows: the log is cleared, the exchange file is
// imported when one is configured (an import job, see shell/mdoImport.h), replies kept from
// before are applied, then one batch an account, in turn.
class CicloEnvio final : public QObject
{
    Q_OBJECT
public:
    CicloEnvio();
    ~CicloEnvio() override;

    void start();

    // The cycle that runs now, if any.
    static CicloEnvio *actual();

Q_SIGNALS:
    void finished();

private:
    void iniciar();
    void leerCuentas();
    void siguienteCuenta();
    void loteTerminado(LoteEnvio *lote);
    void terminar();
    void fallar();

    std::unique_ptr<RutinaEnCurso> m_rutina;
    // The database whose accounts the cycle goes through: no batch of it is read from another.
    BaseDeRutina m_origen;
    QList<int> m_cuentas;
    QString m_version;
    bool m_terminado = false;
};
