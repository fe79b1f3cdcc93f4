#pragma once

#include <QString>
#include <QVariant>

// Text-file import of messages (the exchange file the send loop reads) and of contacts.

// What the chooser left in the settings for an import by hand: of messages (section "Import")
// or of contacts ("ImportUser").
struct AjustesImportacion
{
    QString ruta;
    QString lista;
    bool agregarContactos = false;
    // A path of three characters or fewer names no file: nothing is imported.
    bool hayFichero() const { return ruta.length() > 3; }
};
AjustesImportacion LeerAjustesImportacion(bool contactos);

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
