#include "shell/mdoImport.h"

// Placeholders until the import lands.

void msImportar(const QString &, bool, bool, const QString &, bool) {}

bool ImportarFichero(const QString &, bool, QString &, bool)
{
    return false;
}

bool ImportarLinea(const QVariant &, const QVariant &, const QVariant &, qint16, bool, bool)
{
    return false;
}

qint16 CrearListaImportacion(const QString &)
{
    return 0;
}
