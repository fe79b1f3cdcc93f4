#include "addressbook/BorradoContactos.h"

namespace borrado {

namespace {

const QString kExiste =
    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'BorradoContactos'");

// The contacts of a deletion: listed when it began (an account of theirs exists), and no contact
// stored after it began.
const QString kTramo = QStringLiteral(
    "(select Codigo from Abonados where rowid <= ? and canal in (select Canal from Canales) "
    "order by rowid limit ?)");

void comprobarBase(const db::Connection &c, const QString &identidad)
{
    if (!identidad.isEmpty() &&
        c.scalar(QStringLiteral("SELECT Uuid FROM Identidad WHERE id = 1")).toString() != identidad)
        throw db::Error(db::ErrorKind::Other,
                        QStringLiteral("la base de datos ya no es aquella en la que empezó la "
                                       "eliminación de los Contactos"));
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
    c.execute(QStringLiteral("Delete from AboGrup where abonado in ") + kTramo, tramo);
    c.execute(QStringLiteral("Delete from AboAuto where abonado in ") + kTramo, tramo);
    const int borrados =
        c.execute(QStringLiteral("Delete from Abonados where Codigo in ") + kTramo, tramo);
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
    : m_conexion(c), m_origen(BaseDeRutina::de(c)),
      m_enCurso(std::make_unique<RutinaEnCurso>(Rutina::BorrarContactos, ventana)),
      m_ocupado(std::make_unique<runtime::BusyRoutine>())
{}

BorradoContactos::~BorradoContactos() = default;

void BorradoContactos::start()
{
    m_trabajador.empezar(
        this,
        [this, archivo = m_origen.archivo, identidad = m_origen.identidad] {
            QString motivo;
            if (!m_propia.open(archivo, db::kModeShareDenyNone, &motivo))
                throw db::Error(db::ErrorKind::Other, motivo);
            m_propia.setRoutine(MotivoRutina(Rutina::BorrarContactos));
            {
                db::Transaction t(m_propia);
                borrado::Empezar(m_propia);
                t.commit();
            }
            try {
                for (int n; (n = borrado::Seguir(m_propia, identidad)) > 0;)
                    m_borrados += n;
            } catch (const db::Error &) {
                // What is left stays: the user is told what went and what did not.
                try {
                    borrado::Abandonar(m_propia);
                } catch (const db::Error &) {
                }
                throw;
            }
        },
        &BorradoContactos::hecho);
}

void BorradoContactos::hecho()
{
    m_fallo = m_trabajador.recogerFallo();
    m_propia.close();
    // The gate opens before anyone hears of the end.
    m_ocupado.reset();
    m_enCurso.reset();
    Q_EMIT finished();
    deleteLater();
}
