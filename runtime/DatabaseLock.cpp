#include "runtime/DatabaseLock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

QString DatabaseLock::lockPathFor(const QString &databasePath)
{
    const QString canonical = QFileInfo(databasePath).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QStringLiteral("-bloqueo");
}

DatabaseLock::DatabaseLock(const QString &databasePath) : m_lockPath(lockPathFor(databasePath))
{
    if (m_lockPath.isEmpty()) {
        m_error = QStringLiteral("No se encuentra el archivo: ") + databasePath;
        return;
    }
    const QByteArray name = QFile::encodeName(m_lockPath);
    auto fail = [&](const char *what) {
        m_error =
            QStringLiteral("%1 %2: %3")
                .arg(QLatin1String(what), m_lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        release();
    };
    // Close-on-exec: a program this one starts must not inherit the description, and with it the
    // lock, past this program's end.
    m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0 && errno == ENOENT) {
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        m_created = m_fd >= 0;
        // Whoever may write the database may lock it: two users sharing a folder share it.
        struct stat base = {};
        if (m_created && ::stat(QFile::encodeName(databasePath).constData(), &base) == 0)
            ::fchmod(m_fd, (base.st_mode & 0666) | 0600);
        // Made by another program a moment ago.
        if (m_fd < 0 && errno == EEXIST)
            m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    }
    if (m_fd < 0) {
        fail("No se puede abrir");
        return;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(m_fd, F_OFD_SETLK, &whole) == 0) {
        m_state = State::Held;
        return;
    }
    if (errno == EAGAIN || errno == EACCES) {
        m_state = State::HeldElsewhere;
        release();
        return;
    }
    fail("No se puede bloquear");
}

bool DatabaseLock::heldElsewhere(const QString &databasePath)
{
    const QString lockPath = lockPathFor(databasePath);
    if (lockPath.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // every holder makes the file first
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

DatabaseLock::~DatabaseLock()
{
    release();
}

bool DatabaseLock::guards(const QString &databasePath) const
{
    return !m_lockPath.isEmpty() && lockPathFor(databasePath) == m_lockPath;
}

void DatabaseLock::discard()
{
    // Only for a database that did not open: a program that reached the file meanwhile cannot
    // use that database either.
    if (m_created && m_state == State::Held)
        QFile::remove(m_lockPath);
    release();
}

void DatabaseLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_created = false;
    if (m_state == State::Held)
        m_state = State::Unavailable;
}

} // namespace runtime
