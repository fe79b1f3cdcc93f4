#pragma once

#include "runtime/db.h"

#include <QString>

// The send window's rules for putting typed messages into the outbox (envios).
namespace outbox {

// The lenient number test of the recipients line: blanks around, a sign, one decimal point and
// an exponent are accepted; blanks between digits are not.
bool EsNumero(const QString &item);

// Queues one row; the time is the program clock's now. Throws db::Error.
void Encolar(db::Connection &c, const QString &numero, const QString &mensaje, int canal);

struct Resultado
{
    QString rechazados; // the items that stay in the recipients line, joined by ";"
    int encolados = 0;
};

// Checks every ";"-separated item of a recipients line (a contact name or a number), logs each
// refusal and queues one row per accepted item for the account.
Resultado Anadir(db::Connection &c, const QString &destinos, const QString &mensaje, int canal,
                 bool soloContactos);

// The contacts-only option of the options row; off when the row cannot be read.
bool SoloContactos(db::Connection &c);

// Does this account still exist?
bool ExisteCuenta(db::Connection &c, int canal);

} // namespace outbox
