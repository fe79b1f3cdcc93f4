#pragma once

#include "runtime/db.h"

#include <QDateTime>
#include <QString>

// Publishing a local list to the platform as a web list, through the library's list
// synchronisation.
namespace publicacion {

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
