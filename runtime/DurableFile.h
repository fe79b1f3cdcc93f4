#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace runtime {

// Writes a file whole or not at all, so that neither a kill nor a power cut leaves it empty or
// cut short: the bytes go to a temporary file beside it (owner-only), reach the disk, and only
// then take the file's name, and the folder's entry reaches the disk too. With `replace` false
// an existing file is kept and the write fails. The error, for the user, when it returns false.
// With `accessLike`, the file is given that file's owner, group and permissions before it takes
// its name, as far as this user may give them: nobody ever sees it with other ones.
bool writeFileDurably(const QString &path, const QByteArray &bytes, bool replace,
                      QString *error = nullptr, const QString &accessLike = {});

// Gives `path` the owner, group and permission bits of `like` (read and write only, and only
// for those who may write `like`), as far as this user may. False when something stays apart,
// and when `path` is no regular file (a folder, a pipe, a link), which is left as it is. A file
// with more than one name is given no other owner or group, and no bit it lacks.
bool matchAccess(const QString &path, const QString &like);

// Gives a file SQLite keeps beside `database` (its write-ahead log, its shared-memory file) the
// database's owner, group and read and write bits, as far as this user may (its owner gives it
// the group): whoever may open the database opens it, whoever left it. Anything but a regular
// file of one name is left as it is, and so is what this user may not change.
void followDatabase(const QString &path, const QString &database);

// The name of the machine's user `uid`, for the texts that say whose a file is; the number when
// the user has no name.
QString userName(uid_t uid);

} // namespace runtime
