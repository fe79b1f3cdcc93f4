#include "scheduler/Programados.h"

#include "scheduler/clsNextTarea.h"
#include "sending/Numeros.h"
#include "sending/Outbox.h"
#include "shell/mdoMain.h"

#include <QHash>

namespace programados {

QList<Linea> Lineas(const db::Connection &c)
{
    const QList<Programa> programas =
        Programa::leer(c, QStringLiteral("Select * from Automaticos order by automaticos.codigo"));
    QHash<qint64, qint64> cuenta;
    const db::Recordset rs = c.query(
        QStringLiteral("Select automatico, count(automatico) from aboauto group by automatico"));
    for (const QVariantList &row : rs.rows())
        cuenta.insert(row.value(0).toLongLong(), row.value(1).toLongLong());

    clsNextTarea calculo(c);
    QList<Linea> out;
    out.reserve(programas.size());
    for (const Programa &p : programas) {
        Linea l;
        l.codigo = p.codigo;
        l.nombre = p.nombre;
        l.mensajes = QString::number(cuenta.value(p.codigo));
        if (!p.programada) {
            l.programado = QStringLiteral("no");
        } else {
            calculo.cargar(p);
            calculo.CalcularProximaTarea();
            if (calculo.HayTarea()) {
                l.programado = fechaGeneral(calculo.FechaProximaTarea());
                l.ultimo = calculo.UltimaTarea() > clsNextTarea::Nunca()
                               ? fechaGeneral(calculo.UltimaTarea())
                               : QStringLiteral("nunca");
            } else {
                l.programado = QStringLiteral("Finalizado");
            }
        }
        out.append(std::move(l));
    }
    return out;
}

qint32 SiguienteCodigo(const db::Connection &c)
{
    const QVariant v = c.scalar(QStringLiteral("Select  max(Codigo) + 1 from Automaticos"));
    return v.isNull() ? 1 : qint32(v.toLongLong());
}

void Eliminar(db::Connection &c, qint32 codigo)
{
    db::Transaction t(c);
    c.execute(QStringLiteral("Delete from AboAuto where automatico = ?"), {codigo});
    c.execute(QStringLiteral("Delete from Automaticos where codigo = ?"), {codigo});
    t.commit();
}

int EnviarAhora(db::Connection &c, qint32 codigo)
{
    // One press queues the whole send or, on a failure, nothing: pressing again cannot double
    // the rows that had gone in.
    db::Transaction t(c);
    const db::Recordset rs =
        c.query(QStringLiteral("select AboAuto.Abonado, AboAuto.Mensaje, Abonados.Canal, "
                               "Abonados.Codigo from AboAuto left join Abonados on "
                               "Abonados.Codigo = AboAuto.Abonado where automatico = ? "
                               "order by AboAuto.id_AboAuto"),
                {codigo});
    if (rs.RecordCount() == 0)
        return -1;
    int encolados = 0;
    for (const QVariantList &row : rs.rows()) {
        if (row.value(3).isNull())
            continue;
        outbox::Encolar(c, Numeros::normalizarEnvio(row.value(0).toString()),
                        row.value(1).toString(), int(row.value(2).toLongLong()));
        ++encolados;
    }
    t.commit();
    return encolados;
}

} // namespace programados
