#pragma once

// What the send module's files share and nothing else reaches: the failure as the log shows
// it, the debug switch and the account row's values.

#include "runtime/db.h"

#include <QString>
#include <QVariant>

#include <exception>

namespace quadrel {

inline const QString kProgId = QStringLiteral("cvXMLSend.XMLSendClass");

// A failure as the program reports it: a number and a description.
struct Fallo
{
    int numero;
    QString descripcion;
};

Fallo fallo(const std::exception_ptr &e);
[[noreturn]] void lanzar(int numero, const QString &descripcion);

bool depurando();
// A line for the log only while debugging is switched on.
void msDebug(const QString &texto);

// The program's version as the platform compares it: "3.2.5" is 325.
int versionPrograma();

// Clave as stored, made plain for the library; an unreadable one stops the exchange.
QString claveCuenta(const db::Recordset &rs);
// Whether the account's password can be read here; when not, the log says its messages wait.
bool claveDisponible(const db::Recordset &cuenta);
// "Saldo" is stored as a number; a reply that carries no number is refused like a statement
// that cannot run.
QVariant saldoNumerico(const QString &saldo);
// The account row after a post or a check: balance, sender text and registered mobile. A null
// balance or an empty mobile (a reply that gave none) leaves the stored one.
void actualizarCuenta(db::Connection &cn, int canal, const QVariant &saldo,
                      const QString &remitente, const QString &movil);

} // namespace quadrel
