#pragma once

#include "runtime/db.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Turning what the user chose or typed as recipients into contacts and numbers.
namespace destinatarios {

// The trimmed number of the one contact called exactly so (case ignored); empty when there is
// none, when the name is blank, or when several contacts are called so (`varios` then says it:
// which of them was meant cannot be told). Throws db::Error.
QString BuscarAlias(db::Connection &c, const QString &alias, bool *varios = nullptr);

// Every contact name in name order, joined by ";" (the send window's completion list).
QString ListaAlias(db::Connection &c);

// One line of the picker's chosen list: a contact (name, number) or a list (name,
// "Lista (n Contactos)"), with its key: the contact's number or the list's number.
struct Destino
{
    QString nombre;
    QString segunda;
    QString clave;
    bool esLista() const { return segunda.startsWith(QLatin1String("Lista")); }
};

// A contact reached by the chosen lines. A member of a chosen list that is no contact of the
// book comes with neither number nor name.
struct Contacto
{
    QString codigo;
    QString alias;
};

// The contacts the chosen lines reach, found by their keys whatever names they share with
// others: first the members of the chosen lists, in number order, then the contacts chosen on
// their own that no chosen list reaches, in name order; each contact once. Throws db::Error.
QList<Contacto> Resolver(db::Connection &c, const QList<Destino> &elegidos);

// The names of those contacts joined by ";", as a recipients line shows them. Throws db::Error.
QString SeleccionarDestinatarios(db::Connection &c, const QList<Destino> &elegidos);

// The contacts of the book the chosen lines reach, each once, in number order, read straight
// from the database. Throws db::Error.
QList<Contacto> ContactosElegidos(db::Connection &c, const QList<Destino> &elegidos);

// The contacts a picker put into a recipients line, kept by number for as long as the line
// names each of them as often as the picker did: a name whose entries the user edits away or
// adds to loses its choice for good, and its entries read as typed.
class Eleccion
{
public:
    // The picker's contacts; the line it shows is their names joined by ";".
    void poner(const QList<Contacto> &contactos);
    void vaciar();
    bool vacia() const { return m_numeros.isEmpty(); }
    // The line as it reads now. Only the entries around what changed are looked at, so that a
    // key typed into a line of thousands of names costs next to nothing.
    void seguir(const QString &linea);
    // The chosen contact's number of each entry of the line (split at ";"); empty for an entry
    // the picker did not put there.
    QStringList claves(const QStringList &entradas) const;

private:
    QHash<QString, QStringList> m_numeros; // by name, in the order of the line
    QString m_linea;                       // the line as last seen
};

} // namespace destinatarios
