#pragma once

#include "runtime/db.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The address book's rules: contact numbers, list numbering and what is written or deleted
// together. The windows ask the user; these keep the tables consistent.
namespace agenda {

// What is wrong with a typed mobile number, in the order the rules are tested.
enum class FalloNumero { Ninguno, NoNumerico, CodigoInternacional, Longitud };

// A number must read as a destination (Numeros::leerDestino: blanks around it pass, a sign or
// separators do not), be typed with "00" in front and hold at least 11 characters.
FalloNumero ComprobarNumero(const QString &numero);
// The number a new contact is stored under: as read, without the blanks around it.
QString NumeroContacto(const QString &numero);
// The four-line message that refuses a number; empty for FalloNumero::Ninguno.
QString MensajeNumero(FalloNumero fallo);

// The highest list number the lists window gives out; the text import may go one further.
inline constexpr qint64 kMaxLista = 250;

// The number a new list gets, or why there is none: the first list is 0, then the highest
// number + 1 (numbers freed below the highest are not given out again).
struct NuevaLista
{
    qint64 numero = 0;
    bool primera = false; // no list existed
    QString rechazo;      // the critical message that refuses it; empty when it may be made
};
// desdeImportacion: the text import refuses only when the highest number is above the limit.
// Throws db::Error.
NuevaLista SiguienteLista(db::Connection &c, bool desdeImportacion = false);

// One contact as the contact editor writes it.
struct Contacto
{
    QString codigo;
    QString alias;
    QString comentario;
    qint64 canal = 0;
};

// Where saving a contact failed, and the database's error.
// SinFila: the update found no row with the contact's number (deleted meanwhile).
enum class FalloGuardar { Ninguno, Contacto, Listas, SinFila };
struct Guardado
{
    FalloGuardar fallo = FalloGuardar::Ninguno;
    int numero = 0;
    QString descripcion;
};

// Inserts (nuevo) or updates the contact and rewrites its memberships to exactly `listas`, all
// in one transaction. On failure nothing is kept.
Guardado GuardarContacto(db::Connection &c, const Contacto &contacto, bool nuevo,
                         const QList<qint64> &listas);

// The numbers of the lists a contact belongs to. Throws db::Error.
QList<qint64> ListasDeContacto(db::Connection &c, const QString &codigo);

// Deletes a contact with its memberships and its places in programmed sends, all or nothing.
// Throws db::Error (after rolling back).
void EliminarContacto(db::Connection &c, const QString &codigo);

// Members of a list. Throws db::Error.
qint64 MiembrosDeLista(db::Connection &c, qint64 grupo);

// Deletes a list and its memberships, all or nothing; false (nothing deleted) when there is no
// such list. Throws db::Error (after rolling back).
bool EliminarLista(db::Connection &c, qint64 grupo);

// Every list with its number of members (Grupo, Nombre, Contactos), by name. Throws db::Error.
db::Recordset Listas(const db::Connection &c);
// Makes a list under a number SiguienteLista gave. Throws db::Error (a constraint error when
// the number is taken).
void CrearLista(db::Connection &c, qint64 grupo, const QString &nombre);
// False when there is no such list. Throws db::Error.
bool RenombrarLista(db::Connection &c, qint64 grupo, const QString &nombre);

// Rewrites a list's memberships to exactly these contact numbers, all or nothing. Throws
// db::Error (after rolling back).
void GuardarMiembros(db::Connection &c, qint64 grupo, const QStringList &codigos);

// ---- What the address book's windows list ---------------------------------------------------
// The Recorrer… readers hand each row on as it is read, so that what was read before a failure
// stays with the caller; they throw db::Error.

// Every contact with its account's name, in name order, as stored text: name, number, comment,
// account.
void RecorrerContactos(const db::Connection &c,
                       const std::function<void(const std::array<QByteArrayView, 4> &)> &fila);

// The contact of that number, as the contacts window lists it (its account exists); nothing
// when there is none. Throws db::Error.
std::optional<Contacto> ContactoPorCodigo(const db::Connection &c, const QString &codigo);

// Every list: its number and name.
void RecorrerListas(const db::Connection &c,
                    const std::function<void(qint64 grupo, const QString &nombre)> &fila);
// Every account: its number and name.
void RecorrerCuentas(const db::Connection &c,
                     const std::function<void(qint64 canal, const QString &nombre)> &fila);

// A contact as the pickers list it.
struct Entrada
{
    QString nombre;
    QString codigo;
};
// Every contact in name order. Throws db::Error.
QList<Entrada> Contactos(const db::Connection &c);
// The two sides of a list's member editor.
enum class Lado { Miembros, Fuera };
// A list's members, or the contacts outside it, names in capitals, in name order. Throws
// db::Error.
QList<Entrada> ContactosDeLista(const db::Connection &c, qint64 grupo, Lado lado);

// A list as the pickers show it: the first three columns of its row with its member count.
struct ResumenLista
{
    qint64 grupo = 0;
    QString nombre;
    QString contactos;
};
// Every list in number order. Throws db::Error.
QList<ResumenLista> ResumenListas(const db::Connection &c);

} // namespace agenda
