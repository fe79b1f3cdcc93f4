#include "sending/Historico.h"

namespace historico {

namespace {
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

void BorrarAnteriores(db::Connection &c, const QDate &fecha)
{
    c.execute(QStringLiteral("Delete from Henvios where date(Registro) < date(?)"), {fecha});
}

void BorrarTodo(db::Connection &c)
{
    c.execute(QStringLiteral("Delete from Henvios"));
}

} // namespace historico
