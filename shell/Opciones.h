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

// Writes every row. Throws db::Error.
void Guardar(db::Connection &c, const QVariant &maxlote, bool soloContactos,
             const QString &imgfondo);

// The sending switch as stored: on unless the setting reads as a 0.
bool EnvioActivoGuardado();
void GuardarEnvioActivo(bool activo);

} // namespace opciones
