#pragma once

#include "runtime/db.h"

#include <QList>
#include <QString>
#include <QStringList>

// The predefined texts (MenPro): what their window lists and changes and the send window's
// picker offers.
namespace predefinidos {

struct Texto
{
    qint64 mensaje = 0;
    QString texto;
};

// Every text in number order. Throws db::Error.
QList<Texto> Leer(const db::Connection &c);
// Every text in the table's own order, for the picker. Throws db::Error.
QStringList Textos(const db::Connection &c);

// Stores a new text under the highest number + 1 (0 on an empty table). Throws db::Error.
void Agregar(db::Connection &c, const QString &texto);
// The text of that number, if it still reads `antes`, becomes `texto`; false when there is no
// such row any more, or it was changed meanwhile. Throws db::Error.
bool Cambiar(db::Connection &c, qint64 mensaje, const QString &antes, const QString &texto);
// As Cambiar, for a delete. Throws db::Error.
bool Eliminar(db::Connection &c, qint64 mensaje, const QString &antes);

} // namespace predefinidos
