/*
 * Deletes every listed contact in slices. Empezar records in a one-row table the highest contact
 * rowid at that moment. Each Seguir call then runs in its own transaction and deletes up to
 * kContactosPorTramo contacts at or below that rowid, along with their memberships and
 * programmed-send places. Seguir drops the record once a slice comes up short.
 */
#include "addressbook/BorradoContactos.h"

namespace borrado {

namespace {

// Every reader checks whether the table exists first, because Empezar creates it only on the first
// deletion.
const QString kExiste =
    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'BorradoContactos'");

// The contacts of a deletion: listed when it began (an account of theirs exists), and no contact
// stored after it began.
const QString kTramo = QStringLiteral(
    "(select Codigo from Abonados where rowid <= ? and canal in (select Canal from Canales) "
    "order by rowid limit ?)");

void comprobarBase(const db::Connection &c, const QString &identidad)
{
    ComprobarBaseDeRutina(c, identidad, QStringLiteral("la eliminación de los Contactos"));
}

} // namespace

bool HayDestinatariosProgramados(const db::Connection &c)
{
    return !c.scalar(QStringLiteral("select 1 from AboAuto, Abonados, Canales where "
                                    "AboAuto.Abonado = Abonados.Codigo and "
                                    "Abonados.Canal = Canales.Canal limit 1"))
                .isNull();
}

void Empezar(db::Connection &c)
{
    if (c.scalar(kExiste).toInt() == 0)
        c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS BorradoContactos "
                                 "(id INTEGER PRIMARY KEY CHECK (id = 1), Tope INTEGER NOT NULL)"));
    // The CHECK holds id to 1, so a new deletion overwrites any older record; with no contacts
    // Tope is 0, and the first slice deletes nothing and ends it.
    c.execute(QStringLiteral("INSERT OR REPLACE INTO BorradoContactos (id, Tope) VALUES "
                             "(1, (select coalesce(max(rowid), 0) from Abonados))"));
}

int Seguir(db::Connection &c, const QString &identidad)
{
    // A save the user makes meanwhile goes in between two slices.
    if (db::Connection::othersWaiting())
        db::Connection::letWaitersIn();
    if (c.scalar(kExiste).toInt() == 0)
        return 0;
    db::Transaction t(c);
    comprobarBase(c, identidad);
    const QVariant tope = c.scalar(QStringLiteral("SELECT Tope FROM BorradoContactos"));
    if (tope.isNull())
        return 0;
    const QVariantList tramo{tope, kContactosPorTramo};
    // Memberships and send places go before the contacts because each statement evaluates the
    // slice subquery again, and once the contacts are gone it would name the next slice.
    c.execute(QStringLiteral("Delete from AboGrup where abonado in ") + kTramo, tramo);
    c.execute(QStringLiteral("Delete from AboAuto where abonado in ") + kTramo, tramo);
    const int borrados =
        c.execute(QStringLiteral("Delete from Abonados where Codigo in ") + kTramo, tramo);
    // A short slice means nothing is left under Tope. With 1,200 contacts the slices delete 500,
    // 500, then 200, which drops the record; with exactly 1,000, a third slice deletes 0 and drops
    // it.
    if (borrados < kContactosPorTramo)
        c.execute(QStringLiteral("DELETE FROM BorradoContactos"));
    t.commit();
    return borrados;
}

void Abandonar(db::Connection &c)
{
    if (c.scalar(kExiste).toInt() > 0)
        c.execute(QStringLiteral("DELETE FROM BorradoContactos"));
}

bool Pendiente(db::Connection &c)
{
    try {
        return c.scalar(kExiste).toInt() > 0 &&
               !c.scalar(QStringLiteral("SELECT 1 FROM BorradoContactos")).isNull();
    } catch (const db::Error &) {
        return false;
    }
}

} // namespace borrado

BorradoContactos::BorradoContactos(db::Connection &c, VentanaRutina ventana)
    : BorradoPorTramos(c, Rutina::BorrarContactos, ventana,
                       {[](db::Connection &propia) { borrado::Empezar(propia); },
                        [](db::Connection &propia, const QString &identidad) {
                            // A slice that deletes nothing is the end of the deletion.
                            const int n = borrado::Seguir(propia, identidad);
                            return n > 0 ? n : -1;
                        },
                        [](db::Connection &propia) { borrado::Abandonar(propia); }})
{}
