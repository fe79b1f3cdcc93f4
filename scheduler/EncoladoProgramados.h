#pragma once

#include "runtime/BusyRoutine.h"
#include "runtime/db.h"
#include "sending/Trabajador.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

// What the user asked of the programmed sends outside the timer's passes: a send queued at once
// ("&Enviar" of the send-now window), or today's missed runs (his Yes at start-up). A job of the
// send cycle's shape. The missed runs wait for the start gate when a routine runs, so that the
// user's word is carried out once that routine ends, never dropped; a send-now, which only adds
// rows of its own, goes at once. Either takes the gate (quitting waits for it) and
// queues on its worker, through a connection of its own, a short transaction per slice (see
// cola::Empezar), and ends, opening the gate, before anyone hears of the end. It writes only into
// the database it was asked on.
class EncoladoProgramados final : public QObject
{
    Q_OBJECT
public:
    // Every recipient of send `codigo` at once, whatever its schedule; its last run untouched.
    // `ventana` refuses to close while the job runs.
    static EncoladoProgramados *enviarAhora(db::Connection &c, qint32 codigo,
                                            VentanaRutina ventana = {});
    // Today's missed runs, the sends judged again once the job has the gate; their last run
    // becomes that moment.
    static EncoladoProgramados *pendientes(db::Connection &c);
    ~EncoladoProgramados() override;

    // Starts at the next turn of the event loop, or as soon as the gate opens after that.
    void start();

    // Once finished: the sends found due (all of them for a send-now), the rows queued, and the
    // database's description of a failure (empty when every send went in).
    qint16 programas() const { return m_programas; }
    // A send-now of a send that has no recipient message at all: nothing was queued.
    bool sinMensajes() const { return m_sinMensajes; }
    int filas() const { return m_filas; }
    const QString &fallo() const { return m_fallo; }
    // After a failure: a run was begun and not finished; the next due-run pass queues the rest,
    // so asking again would queue its first slices twice.
    bool aMedias() const { return m_aMedias; }

Q_SIGNALS:
    void finished();

private:
    struct Tarea
    {
        qint32 codigo = 0;
        bool marcar = false; // a missed run: its last run is moved
        QDateTime tarea;
    };
    EncoladoProgramados(db::Connection &c, bool pendientes);
    void intentar();
    void encolado();
    void terminar();

    db::Connection &m_conexion;
    bool m_pendientes;
    BaseDeRutina m_origen;
    QList<Tarea> m_tareas;
    VentanaRutina m_ventana;
    QPointer<QObject> m_ventanaViva; // a window closed while the job waited is none

    std::optional<RutinaEnCurso> m_enCurso;
    std::optional<runtime::BusyRoutine> m_ocupado;
    db::Connection m_propia;
    QStringList m_rechazados;
    qint16 m_programas = 0;
    bool m_sinMensajes = false;
    bool m_aMedias = false;
    int m_filas = 0;
    QString m_fallo;
    // Last: a job deleted under its step waits for it before anything the step uses goes.
    Trabajador m_trabajador;
};
