#include "scheduler/clsTareasPendientes.h"

#include "runtime/Dialogs.h"
#include "runtime/InputHold.h"
#include "scheduler/clsNextTarea.h"
#include "sending/Numeros.h"
#include "sending/Outbox.h"
#include "shell/mdoMain.h"

namespace {

const QString kProgramados = QStringLiteral("SELECT * FROM Automaticos WHERE tareaProgramada=1");

bool vencido(const clsNextTarea &calculo)
{
    return calculo.HayTarea() && calculo.FechaProximaTarea() > calculo.UltimaTarea() &&
           clsNextTarea::Ahora() >= calculo.FechaProximaTarea();
}

} // namespace

clsTareasPendientes::clsTareasPendientes() : clsTareasPendientes(cnBaseDatos()) {}

clsTareasPendientes::clsTareasPendientes(db::Connection &connection) : m_connection(connection) {}

int clsTareasPendientes::encolar(qint32 codigo, const QDateTime &ultimaTarea)
{
    // The rows and the mark that says they were queued commit together: a pass cut short
    // leaves neither, and the next pass finds the run still due; a committed run is never due
    // again.
    db::Transaction t(m_connection);
    const db::Recordset rs = m_connection.query(
        QStringLiteral("Select AboAuto.abonado, AboAuto.mensaje, Abonados.canal from AboAuto, "
                       "Abonados where AboAuto.abonado=Abonados.codigo And automatico=? "
                       "order by AboAuto.id_AboAuto"),
        {codigo});
    if (rs.RecordCount() == 0)
        return 0;
    for (const QVariantList &row : rs.rows()) {
        outbox::Encolar(m_connection, Numeros::normalizarProgramado(row.value(0).toString()),
                        row.value(1).toString(), qint16(row.value(2).toInt()));
    }
    m_connection.execute(QStringLiteral("update automaticos set ultimatarea=? where codigo=?"),
                         {db::dateTimeText(ultimaTarea), codigo});
    t.commit();
    return int(rs.RecordCount());
}

qint16 clsTareasPendientes::ReLoad()
{
    const runtime::InputHold sinClics;
    QList<Programa> programas;
    try {
        programas = Programa::leer(m_connection, kProgramados);
    } catch (const db::Error &) {
        return 0;
    }
    clsNextTarea calculo(m_connection);
    qint16 vencidos = 0;
    for (const Programa &programa : programas) {
        calculo.cargar(programa);
        calculo.CalcularProximaTarea();
        if (!vencido(calculo))
            continue;
        ++vencidos;
        try {
            encolar(calculo.codigo(), calculo.FechaProximaTarea());
        } catch (const db::Error &e) {
            // Nothing of this run was queued; a later pass inside its minute tries again.
            msLog(QStringLiteral("No se pudo encolar el Envío Múltiple '") + programa.nombre +
                  QStringLiteral("': ") + e.description());
        }
    }
    return vencidos;
}

qint16 clsTareasPendientes::PendientesEnviar(QWidget *owner)
{
    clsNextTarea calculo(m_connection);
    bool hayVencido = false;
    for (const Programa &programa : Programa::leer(m_connection, kProgramados)) {
        calculo.cargar(programa);
        calculo.CalcularProximaTarea2();
        if (!vencido(calculo))
            continue;
        // Only the first due send decides: a run of another day ends the check.
        if (calculo.FechaProximaTarea().date() != clsNextTarea::Ahora().date())
            return 0;
        hayVencido = true;
        break;
    }
    if (!hayVencido)
        return 0;
    if (runtime::MsgBox(QStringLiteral("Tiene mensajes programados para hoy pendientes de enviar") +
                            QStringLiteral("\r\n\r\n") + QStringLiteral("¿Desea enviarlos ahora?"),
                        runtime::Icon::Information, runtime::Buttons::YesNo, {}, 1,
                        owner) != runtime::Answer::Yes)
        return 0;

    // The main timer keeps ticking while the question is open and may have queued some of these
    // runs meanwhile: the sends are judged again now.
    qint16 encolados = 0;
    for (const Programa &programa : Programa::leer(m_connection, kProgramados)) {
        calculo.cargar(programa);
        calculo.CalcularProximaTarea2();
        if (!vencido(calculo))
            continue;
        ++encolados;
        encolar(calculo.codigo(), clsNextTarea::Ahora());
    }
    return encolados;
}
