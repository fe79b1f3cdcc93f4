#pragma once

#include <QByteArray>
#include <QString>

namespace runtime {

// Writes a file whole or not at all, so that neither a kill nor a power cut leaves it empty or
// cut short: the bytes go to a temporary file beside it (owner-only), reach the disk, and only
// then take the file's name, and the folder's entry reaches the disk too. With `replace` false
// an existing file is kept and the write fails. The error, for the user, when it returns false.
bool writeFileDurably(const QString &path, const QByteArray &bytes, bool replace,
                      QString *error = nullptr);

} // namespace runtime
