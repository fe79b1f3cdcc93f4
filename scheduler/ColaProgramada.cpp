#include "scheduler/ColaProgramada.h"

#include "scheduler/AnadidoProgramados.h"
#include "sending/Numeros.h"
#include "sending/Outbox.h"
#include "shell/TablasEstado.h"

namespace cola {

namespace {

const QString kExiste =
    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'EncoladosEnCurso'");

bool hayTabla(const db::Connection &c)
{
    return c.scalar(kExiste).toInt() > 0;
}

void asegurarTabla(db::Connection &c)
{
    if (hayTabla(c))
        return;
    c.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS EncoladosEnCurso (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "Automatico INTEGER NOT NULL, Hasta INTEGER NOT NULL, Tope INTEGER NOT NULL)"));
}

void comprobarBase(const db::Connection &c, const QString &identidad)
{
    ComprobarBaseDeRutina(c, identidad, QStringLiteral("la preparación de los envíos programados"));
}

// One slice of run `id`, inside the caller's transaction: the recipients after `hasta` up to the
// run's last one, as they are now (a recipient or a contact deleted since the run began is left
// out), and how far the run came, together.
Encolado tramo(db::Connection &c, qint64 id, qint32 codigo, qint64 hasta, qint64 tope)
{
    Encolado e;
    const db::Recordset rs =
        c.query(QStringLiteral("Select AboAuto.id_AboAuto, AboAuto.abonado, AboAuto.mensaje, "
                               "Abonados.canal from AboAuto, Abonados where "
                               "AboAuto.abonado=Abonados.codigo And AboAuto.automatico=? And "
                               "AboAuto.id_AboAuto > ? And AboAuto.id_AboAuto <= ? "
                               "order by AboAuto.id_AboAuto limit ?"),
                {codigo, hasta, tope, kFilasPorTramo});
    for (const QVariantList &row : rs.rows()) {
        const Numeros::Destino destino = Numeros::leerDestino(row.value(1).toString());
        if (!destino.valido()) {
            e.rechazados << row.value(1).toString();
            continue;
        }
        outbox::Encolar(c, destino.numero, row.value(2).toString(), qint16(row.value(3).toInt()));
        ++e.filas;
    }
    e.terminado = rs.RecordCount() < kFilasPorTramo;
    if (e.terminado)
        c.execute(QStringLiteral("DELETE FROM EncoladosEnCurso WHERE Id = ?"), {id});
    else
        c.execute(QStringLiteral("UPDATE EncoladosEnCurso SET Hasta = ? WHERE Id = ?"),
                  {rs.rows().constLast().value(0), id});
    return e;
}

} // namespace

Encolado Empezar(db::Connection &c, qint32 codigo, const std::optional<Marca> &marca,
                 const QString &identidad)
{
    asegurarTabla(c);
    db::Transaction t(c);
    comprobarBase(c, identidad);
    Encolado nada;
    nada.terminado = true;
    if (c.scalar(QStringLiteral("Select 1 from AboAuto, Abonados where "
                                "AboAuto.abonado=Abonados.codigo And AboAuto.automatico=? limit 1"),
                 {codigo})
            .isNull())
        return nada;
    // The mark moves only forward from a run older than this one: a pass that read the send
    // before another pass (or the start-up offer) queued the run finds nothing left to do.
    if (marca &&
        c.execute(QStringLiteral("update automaticos set ultimatarea=? where codigo=? "
                                 "and (ultimatarea is null or "
                                 "coalesce(datetime(ultimatarea),'') < ?)"),
                  {db::dateTimeText(marca->marca), codigo, db::dateTimeText(marca->tarea)}) == 0)
        return nada;
    // The run is the send's recipients as it begins: one added meanwhile belongs to the next.
    const qint64 tope = anadido::TopeDeEnvio(c, codigo);
    c.execute(QStringLiteral("INSERT INTO EncoladosEnCurso (Automatico, Hasta, Tope) "
                             "VALUES (?, 0, ?)"),
              {codigo, tope});
    const Encolado e = tramo(c, c.lastInsertId(), codigo, 0, tope);
    t.commit();
    return e;
}

Encolado Seguir(db::Connection &c, const QString &identidad)
{
    // A save the user makes meanwhile goes in between two slices.
    if (db::Connection::othersWaiting())
        db::Connection::letWaitersIn();
    Encolado e;
    e.terminado = true;
    if (!hayTabla(c))
        return e;
    db::Transaction t(c);
    comprobarBase(c, identidad);
    const db::Recordset rs = c.query(QStringLiteral(
        "SELECT Id, Automatico, Hasta, Tope FROM EncoladosEnCurso ORDER BY Id LIMIT 1"));
    if (rs.isEmpty())
        return e;
    const QVariantList &r = rs.rows().constFirst();
    e = tramo(c, r.value(0).toLongLong(), qint32(r.value(1).toLongLong()), r.value(2).toLongLong(),
              r.value(3).toLongLong());
    t.commit();
    // Another run left unfinished waits behind this one.
    if (e.terminado && HayRestos(c))
        e.terminado = false;
    return e;
}

bool HayRestos(db::Connection &c)
{
    try {
        return hayTabla(c) &&
               !c.scalar(QStringLiteral("SELECT 1 FROM EncoladosEnCurso LIMIT 1")).isNull();
    } catch (const db::Error &) {
        return false;
    }
}

Encolado Entero(db::Connection &c, qint32 codigo, const std::optional<Marca> &marca,
                const QString &identidad)
{
    Encolado total = Empezar(c, codigo, marca, identidad);
    while (!total.terminado) {
        const Encolado e = Seguir(c, identidad);
        total.filas += e.filas;
        total.rechazados += e.rechazados;
        total.terminado = e.terminado;
    }
    return total;
}

} // namespace cola
