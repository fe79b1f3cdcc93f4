/*
 * Reads the sent history in pages through cursors that share one column list, and queues a history
 * row again or deletes rows.
 */
#include "sending/Historico.h"

#include "sending/Numeros.h"
#include "sending/Outbox.h"
#include "shell/TablasEstado.h"

namespace historico {

namespace {
// Each reader appends only its condition and order after this "where "; the columns keep the order
// the header lists, rowid last.
const QString kColumnas =
    QStringLiteral("Select Registro, Abonado, crem, Canal, Mensaje, Resultado, rowid from "
                   "HEnvios where ");
}

std::unique_ptr<db::Cursor> Fechados(const db::Connection &c, int limite)
{
    return std::make_unique<db::Cursor>(
        c,
        kColumnas + QStringLiteral("Registro is not null order by Registro desc, rowid desc "
                                   "limit ?"),
        QVariantList{limite});
}

std::unique_ptr<db::Cursor> FechadosDespues(const db::Connection &c, const QString &registro,
                                            qint64 rowid, int limite)
{
    // Keyset paging: a page ending at Registro R and rowid 40 goes on with R's rows of rowid below
    // 40, then earlier dates, so rows of equal date neither repeat nor drop.
    return std::make_unique<db::Cursor>(
        c,
        kColumnas + QStringLiteral("Registro is not null and (Registro, rowid) < (?, ?) order by "
                                   "Registro desc, rowid desc limit ?"),
        QVariantList{registro, rowid, limite});
}

std::unique_ptr<db::Cursor> SinFecha(const db::Connection &c)
{
    return std::make_unique<db::Cursor>(
        c, kColumnas + QStringLiteral("Registro is null order by rowid desc"));
}

// No date condition here, so undated rows stored after `rowid` come back too.
std::unique_ptr<db::Cursor> Posteriores(const db::Connection &c, qint64 rowid)
{
    return std::make_unique<db::Cursor>(
        c, kColumnas + QStringLiteral("rowid > ? order by Registro desc, rowid desc"),
        QVariantList{rowid});
}

Reenvio Reenviar(db::Connection &c, qint64 rowid)
{
    AsegurarTablasEstado(c);
    // The row's own account while Canales still holds it, else the first principal one, else 0.
    const db::Recordset rs =
        c.query(QStringLiteral("select h.Abonado, h.Mensaje, coalesce(c.Canal, (select Canal from "
                               "Canales where Principal = 1 limit 1), 0) from HEnvios h left join "
                               "Canales c on c.Canal = h.Canal where h.rowid = ?"),
                {rowid});
    // No row with this rowid: nothing is queued.
    if (rs.RecordCount() == 0)
        return Reenvio::Borrado;
    const QVariantList fila = rs.rows().first();
    const Numeros::Destino destino = Numeros::leerDestino(fila.at(0).toString());
    if (!destino.valido())
        return Reenvio::DestinoNoValido;
    outbox::Encolar(c, destino.numero, fila.at(1).toString(), fila.at(2).toInt(),
                    outbox::Procedencia::Reenvio);
    return Reenvio::Encolado;
}

void BorrarAnteriores(db::Connection &c, const QDate &fecha)
{
    // date() compares whole days, so the rows of `fecha` itself stay.
    c.execute(QStringLiteral("Delete from Henvios where date(Registro) < date(?)"), {fecha});
}

void BorrarTodo(db::Connection &c)
{
    c.execute(QStringLiteral("Delete from Henvios"));
}

} // namespace historico
