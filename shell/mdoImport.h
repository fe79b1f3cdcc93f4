#pragma once

#include <QString>
#include <QVariant>

// Text-file import of messages (the exchange file the send loop reads) and of contacts.

// Imports a file through a working copy; everything is reported through log lines.
// lista: "-1" for none, an existing list's number, or the name of a new list.
void msImportar(const QString &ruta, bool soloContactos, bool borrarOrigen, const QString &lista,
                bool agregarContactos);
// True when at least one non-empty line was processed. lista may be replaced by the name of a
// list the import created.
bool ImportarFichero(const QString &rutaCopia, bool soloContactos, QString &lista,
                     bool agregarContactos);
bool ImportarLinea(const QVariant &canal, const QVariant &numero, const QVariant &texto,
                   qint16 lista, bool soloContactos, bool agregarContactos);
// The new list's number; 0 when refused.
qint16 CrearListaImportacion(const QString &nombre);
