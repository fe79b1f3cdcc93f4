#pragma once

#include "runtime/db.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

// The send window's rules for putting typed messages into the outbox (envios).
namespace outbox {

// Where a row of the outbox came from (its Procedencia), which decides whether the batch puts
// the account's start and end texts around it.
enum class Procedencia {
    Tecleado = 0,  // typed, or queued by a programmed send: always with the texts
    Importado = 1, // queued by an import: with the texts when the account's imptextos says so
    Reenvio = 2,   // sent again from the history, whose text holds them already: never
};

// Queues one row; the time is the program clock's now. Rows stored; throws db::Error. A row of
// another Procedencia than Tecleado needs the column AsegurarTablasEstado makes.
int Encolar(db::Connection &c, const QString &numero, const QString &mensaje, int canal,
            Procedencia procedencia = Procedencia::Tecleado);

// The log line of each destination that no batch can post, for the ways in that have no word
// of their own for it (the batch's own line). Written once the rows are stored.
void LogDestinosNoValidos(const QStringList &destinos);

struct Resultado
{
    QString rechazados; // the items that stay in the recipients line, joined by ";"
    int encolados = 0;
};

// Checks every ";"-separated item of a recipients line (a contact name or a number), logs each
// refusal and queues one row per accepted item for the account. `retirado`: the Id of the row
// taken back for change that this message is; it leaves its place aside with the first row
// stored, in one transaction, so that the message is queued once. A message holding a character
// the platform cannot receive (see Caracteres.h) queues nothing: a line says why, and every
// recipient stays. `claves`: the number of the contact chosen for each item, by position; an
// item without one is read as typed, and a name that several contacts bear is refused.
Resultado Anadir(db::Connection &c, const QString &destinos, const QString &mensaje, int canal,
                 bool soloContactos, qint64 retirado = 0, const QStringList &claves = {});

// `Anadir` through the account chosen, under the contacts-only option: nothing when that account
// does not exist (none chosen, deleted meanwhile, or one that cannot be looked up), rather than
// rows no account will ever send.
std::optional<Resultado> AnadirEnCuenta(db::Connection &c, const QString &destinos,
                                        const QString &mensaje, int canal, qint64 retirado = 0,
                                        const QStringList &claves = {});

// The contacts-only option of the options row; off when the row cannot be read.
bool SoloContactos(db::Connection &c);

// Does this account still exist?
bool ExisteCuenta(db::Connection &c, int canal);

// A row taken out of the outbox for change, as the boxes show it. Until it is queued again or
// put back it waits aside in the database, whole (its Id, columns and the parts of a long
// message already in the history), out of every batch, list and count: a kill meanwhile loses
// none of it, and the next opening of the database puts it back.
struct Retirado
{
    qint64 id = 0;
    QString abonado;
    QString mensaje;
    int canal = -1; // the account it was queued under
};

// Moves one row aside in one transaction; nothing when the row is gone. Throws db::Error.
std::optional<Retirado> Retirar(db::Connection &c, qint64 id);
// Puts a row taken back into the outbox as it was, under its own Id (a fresh one should that be
// taken); nothing when it is no longer aside. Throws db::Error.
void Devolver(db::Connection &c, qint64 id);
// `Devolver`, and when it fails the log line that says so: the row stays aside, out of every
// batch, until the database next opens. True when it went back.
bool DevolverORegistrar(db::Connection &c, const Retirado &retirado);
// Puts back every row left aside by a program that ended holding it; their destinations.
// Throws db::Error.
QStringList DevolverRetirados(db::Connection &c);

// One account as the send window's account box offers it.
struct CuentaEnvio
{
    int canal = 0;
    QString texto;          // "Nombre   (balance)", the sender after it when there is one
    int longitudTextos = 0; // what its start and end texts add to every message
    bool principal = false;
};
// Every account, in the table's order. Throws db::Error (a missing field on a file that is not
// the program's database).
QList<CuentaEnvio> CuentasEnvio(const db::Connection &c);
// The entry the account box shows chosen when it is filled again: the account selected in it
// (`seleccionada`), else the one chosen before (`anterior`: with entries but none selected the
// choice stays what it was), while it is listed; else (none, or one deleted meanwhile) the
// principal one, as on load; -1 when none of them is.
int CuentaElegida(const QList<CuentaEnvio> &cuentas, int seleccionada, int anterior);
// The key of an account's entry in the account box, and back: -1 for a key of no account.
QString ClaveCuenta(int canal);
int CanalDeClave(const QString &clave);

// Rows waiting in the outbox under an account that exists. Throws db::Error.
int Pendientes(const db::Connection &c);
// What tells one state of those rows from another without reading them: how many, and the
// highest Id among them. An Id is never given twice, so rows queued while as many others went
// change it all the same.
struct Marca
{
    int filas = 0;
    qint64 ultimo = 0;
    bool operator==(const Marca &) const = default;
};
// Throws db::Error.
Marca MarcaBandeja(const db::Connection &c);
// The line over the send window's list for that many rows; empty for none.
QString TextoPendientes(int filas);
// Those rows as the send window lists them: Id, Registro, the account's Nombre and Remitente,
// Abonado, Mensaje. Throws db::Error.
std::unique_ptr<db::Cursor> LeerBandeja(const db::Connection &c);

// Deletes one row; `id` as the list shows it. Throws db::Error.
void Eliminar(db::Connection &c, const QString &id);
// Deletes every row. Throws db::Error.
void Vaciar(db::Connection &c);

// The send window's counter: "(n)", the characters of the message and those the account's
// start and end texts add to it, and a word when those are counted.
QString TextoContador(int caracteres, int longitudTextos);

// An account's balance as the send window's account box shows it.
QString TextoSaldo(const QVariant &saldo);
// "dd/MM HH:mm:ss" of a stored date and time (the text itself when it reads as none).
QString FechaBandeja(const char *text, int length);

} // namespace outbox
