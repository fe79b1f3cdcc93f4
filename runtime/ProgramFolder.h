#pragma once

#include <QString>

class QFileInfo;

namespace runtime {

// The program's own folder, where the shipped database, the picture, the help file and the
// program's class registry live: next to the executable in the build tree, the program's data
// folder once installed. Tests point it at a temporary folder.
QString programFolder();
void setProgramFolder(const QString &folder);

// True when the program runs from an installation rather than from its build folder.
bool isInstalled();

// Whether the program may write a file or folder. One without any write permission is
// read-only for everybody, the administrator included, as a read-only attribute is.
bool isWritable(const QFileInfo &info);

// Where the program writes files it would have written into its folder (its database, working
// copies of imports): the program folder when it is writable and not an installation shared by
// every user, else the user's data folder.
QString writableProgramFolder();

} // namespace runtime
