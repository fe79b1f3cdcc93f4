#pragma once

#include "runtime/db.h"

#include <QString>
#include <QVariant>

#include <optional>

// The options row (opciones) as the options window shows and stores it.
namespace opciones {

struct Valores
{
    QString maxlote;
    QString imgfondo;
    bool soloContactos = false;
};

// Nothing when the table holds no row. Throws db::Error (a missing field on a file that is not
// the program's database).
std::optional<Valores> Leer(const db::Connection &c);

// Writes every row, or the one row when there is none. Throws db::Error.
void Guardar(db::Connection &c, const QVariant &maxlote, bool soloContactos,
             const QString &imgfondo);

// The send interval in seconds as stored: a whole number of at least 15, else 60. The setting is
// written back as read, so that it holds a number from then on.
int AsentarIntervalo();

// The sending switch at start-up, written back as "1" or "0": the send cycle reads only the
// stored "1", so a missing value (a first run) or any other spelling would show sending on while
// nothing is sent. A value that reads as no switch at all is off.
bool AsentarEnvioActivo();

// The sending switch as stored: on unless the setting reads as a 0.
bool EnvioActivoGuardado();
void GuardarEnvioActivo(bool activo);

} // namespace opciones
