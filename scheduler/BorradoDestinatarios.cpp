/*
 * Keeps the mark table VaciadoEnvios, which holds one row per send whose recipient rows are being
 * deleted, with the highest AboAuto id when the deletion was asked for. TramoMarcado does one
 * slice for this table or for AnadidosEnvios. In one transaction it takes the oldest mark, deletes
 * up to kFilasPorTramo of that send's rows on the given side of the top, and drops the mark once a
 * slice comes up short. BorradoDestinatarios passes Empezar, Seguir and Abandonar to
 * BorradoPorTramos, the first and last bound to the send's code.
 */
#include "scheduler/BorradoDestinatarios.h"

namespace vaciado {

namespace {

const QString kExiste =
    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'VaciadoEnvios'");

} // namespace

void Empezar(db::Connection &c, qint32 codigo)
{
    if (c.scalar(kExiste).toInt() == 0)
        c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS VaciadoEnvios "
                                 "(Automatico INTEGER PRIMARY KEY, Tope INTEGER NOT NULL)"));
    // The rows the send has now: one added after the question was answered is not the user's
    // to lose.
    c.execute(QStringLiteral("INSERT OR REPLACE INTO VaciadoEnvios (Automatico, Tope) VALUES "
                             "(?, (select coalesce(max(id_AboAuto), 0) from AboAuto))"),
              {codigo});
}

int Seguir(db::Connection &c, const QString &identidad)
{
    // Without the table, no deletion has ever been written down.
    if (c.scalar(kExiste).toInt() == 0)
        return -1;
    // Filter "1" lets every mark through. "<=" deletes only rows at or below the top, leaving rows
    // added after the mark.
    return TramoMarcado(c, QStringLiteral("VaciadoEnvios"), QStringLiteral("1"), {},
                        QStringLiteral("<="), identidad,
                        QStringLiteral("la eliminación de los Contactos del Envío Múltiple"));
}

int TramoMarcado(db::Connection &c, const QString &marcas, const QString &filtro,
                 const QVariantList &valores, const QString &lado, const QString &identidad,
                 const QString &trabajo)
{
    // A save the user makes meanwhile goes in between two slices.
    if (db::Connection::othersWaiting())
        db::Connection::letWaitersIn();
    // The check, the delete and the mark's removal share this transaction. A throw anywhere before
    // commit leaves the slice unwritten.
    db::Transaction t(c);
    ComprobarBaseDeRutina(c, identidad, trabajo);
    // marcas and filtro are put into the text, while values go through valores. The lowest rowid
    // is the oldest mark.
    const db::Recordset marca =
        c.query(QStringLiteral("SELECT Automatico, Tope FROM %1 WHERE %2 ORDER BY rowid LIMIT 1")
                    .arg(marcas, filtro),
                valores);
    if (marca.RecordCount() == 0)
        return -1;
    const QVariant codigo = marca.rows().first().value(0);
    const QVariant tope = marca.rows().first().value(1);
    // The inner SELECT bounds the deletion to kFilasPorTramo rows of this send on side lado of the
    // top.
    const int borrados = c.execute(
        QStringLiteral("DELETE FROM AboAuto WHERE id_AboAuto IN (SELECT id_AboAuto FROM AboAuto "
                       "WHERE Automatico = ? AND id_AboAuto %1 ? LIMIT ?)")
            .arg(lado),
        {codigo, tope, kFilasPorTramo});
    // A short slice means no rows are left on that side. For example, 1500 deleted against a limit
    // of 2000 ends the deletion here. Exactly 2000 keeps the mark, and the next call deletes 0
    // rows and then drops it.
    if (borrados < kFilasPorTramo)
        c.execute(QStringLiteral("DELETE FROM %1 WHERE Automatico = ?").arg(marcas), {codigo});
    t.commit();
    return borrados;
}

void Abandonar(db::Connection &c, qint32 codigo)
{
    if (c.scalar(kExiste).toInt() > 0)
        c.execute(QStringLiteral("DELETE FROM VaciadoEnvios WHERE Automatico = ?"), {codigo});
}

bool Pendiente(db::Connection &c)
{
    try {
        return c.scalar(kExiste).toInt() > 0 &&
               !c.scalar(QStringLiteral("SELECT 1 FROM VaciadoEnvios")).isNull();
    } catch (const db::Error &) {
        return false;
    }
}

} // namespace vaciado

// The first and third lambdas capture the send's code. The second works on whichever mark is
// oldest, which need not be this send's.
BorradoDestinatarios::BorradoDestinatarios(db::Connection &c, qint32 codigo, VentanaRutina ventana)
    : BorradoPorTramos(c, Rutina::BorrarDestinatarios, ventana,
                       {[codigo](db::Connection &propia) { vaciado::Empezar(propia, codigo); },
                        [](db::Connection &propia, const QString &identidad) {
                            return vaciado::Seguir(propia, identidad);
                        },
                        [codigo](db::Connection &propia) { vaciado::Abandonar(propia, codigo); }})
{}
