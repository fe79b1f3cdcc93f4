#pragma once

#include "runtime/db.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Publishing a local list to the platform as a web list, through the library's list
// synchronisation.
namespace publicacion {

// An account as the publication window offers it.
struct CuentaOfrecida
{
    qint64 canal = 0;
    QString nombre;
    QString saldo;
    bool principal = false;
};
// Every account in the table's order. Throws db::Error.
QList<CuentaOfrecida> Cuentas(const db::Connection &c);

// A list as the publication window shows it.
struct Lista
{
    QString nombre;
    QString contactos; // member count
};
// The list of that number; nothing when there is none. Throws db::Error, of kind MissingField
// when the database lacks a column.
std::optional<Lista> LeerLista(const db::Connection &c, qint64 grupo);

// What the publication needs of an account; all empty when there is no such account.
struct Cuenta
{
    QString usuario;
    QString clave; // as stored
    QString host;
};
// Throws db::Error.
Cuenta LeerCuenta(db::Connection &c, qint64 canal);

// The address the list goes to: the account's host exactly as stored, then the servlet path.
QString UrlLista(const QString &host);

struct Resultado
{
    bool aceptada = false; // the platform's Resultado is exactly "1"
    QString cadd, cup, cerr;
    // The second the request went out in; the next request must wait until it has passed,
    // since the platform takes the request time to the second.
    QDateTime enviada;
};

// Sends every member of list `grupo`, numbered from 1, under the web list name `ltag`
// (emptied first when `nborrar`). Throws automation::Error when the library cannot be had or
// the password cannot be read, db::Error when the members cannot be read.
Resultado Publicar(db::Connection &c, const Cuenta &cuenta, qint64 grupo, const QString &ltag,
                   bool nborrar);

} // namespace publicacion
