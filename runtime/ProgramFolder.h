#pragma once

#include <QString>

namespace runtime {

// The program's own folder (the executable's), where the shipped database, the help file and
// the library live. Tests point it at a temporary folder.
QString programFolder();
void setProgramFolder(const QString &folder);

// Where the program writes files it would have written into its folder (working copies of
// imports): the program folder when it is writable, else the user's data folder.
QString writableProgramFolder();

} // namespace runtime
