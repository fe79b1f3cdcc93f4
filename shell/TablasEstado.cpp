#include "shell/TablasEstado.h"

#include "runtime/DatabaseLock.h"

#include <QUuid>

namespace {

// Where an outbox row came from decides the account's texts around it (outbox::Procedencia);
// the rows taken back for change keep it too.
const char *const kConProcedencia[] = {"envios", "EnviosRetirados"};

QString columnaProcedencia(const char *tabla)
{
    return QStringLiteral("(SELECT count(*) FROM pragma_table_info('%1') WHERE lower(name) = "
                          "'procedencia')")
        .arg(QLatin1String(tabla));
}

} // namespace

void AsegurarTablasEstado(db::Connection &c)
{
    // Reading the schema is all a current database costs; only an older one is written to.
    QString cuenta =
        QStringLiteral("SELECT (SELECT count(*) FROM sqlite_master WHERE name IN "
                       "('EnviosPartes', 'envios_partes', 'Importaciones', "
                       "'Identidad', 'RespuestasAplicadas', 'EnviosRetirados', "
                       "'PartesRetiradas', 'UbicacionClave', 'ImportacionesEnCurso'))");
    for (const char *tabla : kConProcedencia)
        cuenta += QStringLiteral(" + ") + columnaProcedencia(tabla);
    if (c.scalar(cuenta).toInt() == 11)
        return;
    db::Transaction t(c);
    c.executeScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS EnviosPartes (Id INTEGER NOT NULL, Parte INTEGER NOT NULL, "
        "Texto TEXT, PRIMARY KEY (Id, Parte));"
        "CREATE TRIGGER IF NOT EXISTS envios_partes AFTER DELETE ON envios "
        "BEGIN DELETE FROM EnviosPartes WHERE Id = old.Id; END;"
        "CREATE TABLE IF NOT EXISTS Importaciones (Copia TEXT NOT NULL PRIMARY KEY, "
        "Origen TEXT, Huella TEXT, Registro DATETIME);"
        "CREATE TABLE IF NOT EXISTS ImportacionesEnCurso (Copia TEXT NOT NULL PRIMARY KEY, "
        "Origen TEXT, Intercambio INTEGER, Contactos INTEGER, Agregar INTEGER, Lista INTEGER, "
        "Utf8 INTEGER, FinCR INTEGER, Posicion INTEGER, Lineas INTEGER, Importados INTEGER, "
        "Registro DATETIME);"
        "CREATE TABLE IF NOT EXISTS Identidad (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "Uuid TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS RespuestasAplicadas (Id TEXT NOT NULL PRIMARY KEY);"
        "CREATE TABLE IF NOT EXISTS EnviosRetirados (Id INTEGER NOT NULL PRIMARY KEY, "
        "Registro DATETIME, Canal INTEGER, Abonado TEXT(50) COLLATE NOCASE, "
        "Mensaje TEXT COLLATE NOCASE, intento INTEGER);"
        "CREATE TABLE IF NOT EXISTS PartesRetiradas (Id INTEGER NOT NULL, Parte INTEGER NOT NULL, "
        "Texto TEXT, PRIMARY KEY (Id, Parte));"
        "CREATE TABLE IF NOT EXISTS UbicacionClave (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "Ruta TEXT NOT NULL);"));
    // Programs that know nothing of it insert rows that take the default: typed ones.
    for (const char *tabla : kConProcedencia) {
        if (c.scalar(QStringLiteral("SELECT ") + columnaProcedencia(tabla)).toInt() == 0)
            c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN Procedencia INTEGER NOT NULL "
                                     "DEFAULT 0")
                          .arg(QLatin1String(tabla)));
    }
    t.commit();
}

QString IdentidadBaseDatos(db::Connection &c)
{
    AsegurarTablasEstado(c);
    const QString sql = QStringLiteral("SELECT Uuid FROM Identidad WHERE id = 1");
    QString uuid = c.scalar(sql).toString();
    if (uuid.isEmpty()) {
        c.execute(QStringLiteral("INSERT OR IGNORE INTO Identidad (id, Uuid) VALUES (1, ?)"),
                  {QUuid::createUuid().toString(QUuid::WithoutBraces)});
        uuid = c.scalar(sql).toString();
    }
    return uuid;
}

BaseDeRutina BaseDeRutina::de(db::Connection &c)
{
    BaseDeRutina base;
    if (!c.isOpen())
        return base;
    base.archivo = c.path();
    try {
        base.identidad = IdentidadBaseDatos(c);
    } catch (const db::Error &) {
        // A file that takes no writes may have none yet: its file alone tells it.
    }
    return base;
}

bool BaseDeRutina::abiertaEn(db::Connection &c) const
{
    if (archivo.isEmpty() || !c.isOpen() || !runtime::DatabaseLock::sameFile(c.path(), archivo))
        return false;
    // The same file that cannot say who it is now (another program holds it) is still the one.
    const QString ahora = de(c).identidad;
    return identidad.isEmpty() || ahora.isEmpty() || ahora == identidad;
}

void ComprobarBaseDeRutina(const db::Connection &c, const QString &identidad,
                           const QString &trabajo)
{
    if (!identidad.isEmpty() &&
        c.scalar(QStringLiteral("SELECT Uuid FROM Identidad WHERE id = 1")).toString() != identidad)
        throw db::Error(db::ErrorKind::Other,
                        QStringLiteral("la base de datos ya no es aquella en la que empezó ") +
                            trabajo);
}
