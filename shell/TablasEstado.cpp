#include "shell/TablasEstado.h"

void AsegurarTablasEstado(db::Connection &c)
{
    // Reading the schema is all a current database costs; only an older one is written to.
    if (c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                "('EnviosPartes', 'envios_partes', 'Importaciones')"))
            .toInt() == 3)
        return;
    db::Transaction t(c);
    c.executeScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS EnviosPartes (Id INTEGER NOT NULL, Parte INTEGER NOT NULL, "
        "Texto TEXT, PRIMARY KEY (Id, Parte));"
        "CREATE TRIGGER IF NOT EXISTS envios_partes AFTER DELETE ON envios "
        "BEGIN DELETE FROM EnviosPartes WHERE Id = old.Id; END;"
        "CREATE TABLE IF NOT EXISTS Importaciones (Copia TEXT NOT NULL PRIMARY KEY, "
        "Origen TEXT, Huella TEXT, Registro DATETIME);"));
    t.commit();
}
