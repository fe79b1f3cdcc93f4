#include "runtime/ShellOpen.h"

#include <QFileInfo>
#include <QProcess>

namespace runtime {
namespace {
ShellOpener &opener()
{
    static ShellOpener o;
    return o;
}
} // namespace

bool shellOpen(const QString &target)
{
    if (target.isEmpty())
        return false;
    if (opener())
        return opener()(target);
    // Without a desktop session the command-line opener is the best we have; the target is one
    // argument, never parsed by a shell.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

void setShellOpener(ShellOpener o)
{
    opener() = std::move(o);
}

} // namespace runtime
