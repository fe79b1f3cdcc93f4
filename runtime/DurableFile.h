#pragma once

#include <QByteArray>
#include <QString>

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
// and when `path` is no regular file (a folder, a pipe, a link), which is left as it is.
bool matchAccess(const QString &path, const QString &like);

} // namespace runtime
