#include "runtime/SingleInstance.h"

#include "runtime/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace runtime {

SingleInstance::SingleInstance(const QString &lockPath) : m_lock(new QLockFile(lockPath))
{
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    // A lock left by a crashed process is stale at once: its owner is gone.
    m_lock->setStaleLockTime(0);
    // Only a lock held by another live process means another instance; a folder we cannot
    // write must not keep the program from starting.
    m_first = m_lock->tryLock(0) || m_lock->error() != QLockFile::LockFailedError;
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultLockPath()
{
    return Settings::folder() + QStringLiteral("/cvmensms.lock");
}

} // namespace runtime
