#pragma once

// What the database's opening, its probe and its upgrade share, and no other part of the
// program uses.

#include "runtime/DatabaseLock.h"

#include <QString>

#include <memory>

namespace mdodb {

// The lock `path` needs before this program works on it: none when this program holds it
// already (under this name or another), else a new one in `nuevo`. False when another program
// holds it.
bool bloquear(const QString &path, std::unique_ptr<runtime::DatabaseLock> &nuevo);

// The upgrade under the lock of the file, taken into `nuevo` unless this program holds it.
bool actualizar(const QString &path, QString *motivo,
                std::unique_ptr<runtime::DatabaseLock> &nuevo);

// The mend for a folder on the database's way that this user may not enter (the database's
// own: enter and write), through the group the folder is shared by; empty where it has none but
// its owner's own.
QString arregloCarpetaPorGrupo(const QString &carpeta, bool escribir);

} // namespace mdodb
