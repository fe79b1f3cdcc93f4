/*
 * Keeps the mark table AnadidosEnvios, which holds one row per send being added to: the highest
 * AboAuto id when the addition began, and the run of the program that began it. Empezar writes the
 * mark, and Sigue and Olvidar check it and drop it. TopeDeEnvio keeps rows above the mark out of a
 * run's range. Deshacer removes, slice by slice, the rows of marks left by other runs. Each
 * function first checks that the table exists, because the table is created only by the first
 * addition.
 */
#include "scheduler/AnadidoProgramados.h"

#include "scheduler/BorradoDestinatarios.h"

#include <QUuid>

namespace anadido {

namespace {

const QString kExiste =
    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'AnadidosEnvios'");

// This run of the program. Only one program works on a database at a time, so an addition
// written down by another run is one a kill left.
const QString &proceso()
{
    // Made once, on the first call, as a thread-safe static, so every call in this process returns
    // the same text.
    static const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return uuid;
}

bool hayTabla(const db::Connection &c)
{
    return c.scalar(kExiste).toInt() > 0;
}

} // namespace

void Empezar(db::Connection &c, qint32 codigo)
{
    if (!hayTabla(c))
        c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS AnadidosEnvios (Automatico INTEGER "
                                 "PRIMARY KEY, Tope INTEGER NOT NULL, Proceso TEXT NOT NULL)"));
    // The top is the highest id across all of AboAuto, so every row this send gets afterwards lies
    // above it. OR REPLACE makes a new addition to the same send overwrite the earlier mark.
    c.execute(QStringLiteral("INSERT OR REPLACE INTO AnadidosEnvios (Automatico, Tope, Proceso) "
                             "VALUES (?, (select coalesce(max(id_AboAuto), 0) from AboAuto), ?)"),
              {codigo, proceso()});
}

bool Sigue(db::Connection &c, qint32 codigo)
{
    // True only while the mark still names this run. A mark rewritten by another run counts as
    // gone.
    return hayTabla(c) &&
           !c.scalar(QStringLiteral("SELECT 1 FROM AnadidosEnvios WHERE Automatico = ? AND "
                                    "Proceso = ?"),
                     {codigo, proceso()})
                .isNull();
}

void Olvidar(db::Connection &c, qint32 codigo)
{
    if (hayTabla(c))
        c.execute(QStringLiteral("DELETE FROM AnadidosEnvios WHERE Automatico = ?"), {codigo});
}

qint64 TopeDeEnvio(db::Connection &c, qint32 codigo)
{
    // A send with no rows has a NULL max, which toLongLong turns into 0.
    const qint64 tope =
        c.scalar(QStringLiteral("select max(id_AboAuto) from AboAuto where automatico=?"), {codigo})
            .toLongLong();
    if (!hayTabla(c))
        return tope;
    const QVariant anadiendo =
        c.scalar(QStringLiteral("SELECT Tope FROM AnadidosEnvios WHERE Automatico = ?"), {codigo});
    // Takes the lower of the two values. For example, with the send's rows up to 5000 and a mark
    // top of 3000, runs see rows up to 3000 only.
    return anadiendo.isNull() ? tope : qMin(tope, anadiendo.toLongLong());
}

int Deshacer(db::Connection &c, const QString &identidad)
{
    if (!hayTabla(c))
        return -1;
    // Only marks of other runs are processed. ">" picks the rows above the top, which are the ones
    // the cut-short addition wrote.
    return vaciado::TramoMarcado(
        c, QStringLiteral("AnadidosEnvios"), QStringLiteral("Proceso <> ?"), {proceso()},
        QStringLiteral(">"), identidad,
        QStringLiteral("a deshacerse el alta de Contactos de un Envío Múltiple"));
}

bool Pendiente(db::Connection &c)
{
    try {
        // Any db::Error, for example from a closed or busy connection, is reported as nothing
        // pending.
        return hayTabla(c) && !c.scalar(QStringLiteral("SELECT 1 FROM AnadidosEnvios WHERE "
                                                       "Proceso <> ?"),
                                        {proceso()})
                                   .isNull();
    } catch (const db::Error &) {
        return false;
    }
}

} // namespace anadido
