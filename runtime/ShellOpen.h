#pragma once

#include <QString>

#include <functional>

namespace runtime {

// Opens a web address, a "mailto:" address or a file with the desktop's default program.
// Returns false when nothing could open it; callers that must stay silent ignore the result.
bool shellOpen(const QString &target);

// The window layer installs the desktop opener; tests install a recorder.
using ShellOpener = std::function<bool(const QString &)>;
void setShellOpener(ShellOpener opener);

} // namespace runtime
