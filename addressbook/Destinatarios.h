#pragma once

#include "runtime/db.h"

#include <QList>
#include <QString>

// Turning what the user chose or typed as recipients into contacts and numbers.
namespace destinatarios {

// The trimmed number of the first contact called exactly so (case ignored); empty when there
// is none or the name is blank. Throws db::Error.
QString BuscarAlias(db::Connection &c, const QString &alias);

// Every contact name in name order, joined by ";" (the send window's completion list).
QString ListaAlias(db::Connection &c);

// One line of the picker's chosen list: a contact (name, number) or a list (name,
// "Lista (n Contactos)").
struct Destino
{
    QString nombre;
    QString segunda;
    bool esLista() const { return segunda.startsWith(QLatin1String("Lista")); }
};

// Contact names joined by ";": first the members of the chosen lists, then the contacts chosen
// on their own that no chosen list already reaches; each contact once. Throws db::Error.
QString SeleccionarDestinatarios(db::Connection &c, const QList<Destino> &elegidos);

// A contact reached by the chosen lines.
struct Contacto
{
    QString codigo;
    QString alias;
};
// The contacts that the names SeleccionarDestinatarios gives for these lines reach (every
// contact of each name), each once, in number order, read straight from the database. Throws
// db::Error.
QList<Contacto> ContactosElegidos(db::Connection &c, const QList<Destino> &elegidos);

} // namespace destinatarios
