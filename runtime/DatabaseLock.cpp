#include "runtime/DatabaseLock.h"

#include "runtime/Causas.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

namespace {

// SQLite locks the bytes from 0x40000000 on (512 of them); this byte lies far past them and
// within what every lock protocol carries (31 bits), and no database of this program grows to
// it: a data page there would not care anyway, since these locks never hinder reading or
// writing.
constexpr off_t kLockByte = 0x7FFFFFFF;

struct flock lockByte(short type)
{
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = kLockByte;
    l.l_len = 1;
    return l;
}

QString systemError(const QString &what, const QString &path)
{
    const int numero = errno;
    return what + QLatin1Char(' ') + path + QStringLiteral(": ") + causaDelSistema(numero);
}

// Whether a failed lock call says another holds the byte, rather than that there is no locking.
bool conflict(int error)
{
    return error == EAGAIN || error == EACCES;
}

} // namespace

DatabaseLock::DatabaseLock(const QString &databasePath)
{
    const QByteArray name = QFile::encodeName(databasePath);
    // Close-on-exec: a program this one starts must not inherit the description, and with it the
    // lock, past this program's end. Non-blocking: a chosen path that is a pipe must not hang.
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    const bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        m_error = systemError(QStringLiteral("No se puede abrir"), databasePath);
        return;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = QStringLiteral("No es un fichero de base de datos: ") + databasePath;
        ::close(fd);
        return;
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_known = true;
    if (!writable) {
        // A user who may not write the database cannot take its lock; they may still see that
        // another program has it.
        struct flock probe = lockByte(F_WRLCK);
        if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
            m_state = State::HeldElsewhere;
        } else {
            m_state = State::Unavailable;
            m_error = QStringLiteral("La base de datos es de solo lectura para este usuario: ") +
                      databasePath;
        }
        ::close(fd);
        return;
    }
    struct flock hold = lockByte(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &hold) == 0) {
        m_fd = fd;
        m_state = State::Held;
        return;
    }
    if (conflict(errno)) {
        m_state = State::HeldElsewhere;
    } else {
        m_state = State::Unsupported;
        m_error = systemError(QStringLiteral("No se puede bloquear"), databasePath);
    }
    ::close(fd);
}

bool DatabaseLock::heldElsewhere(const QString &databasePath)
{
    const int fd = ::open(QFile::encodeName(databasePath).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st = {};
    struct flock probe = lockByte(F_WRLCK);
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool DatabaseLock::sameFile(const QString &a, const QString &b)
{
    struct stat sa = {};
    struct stat sb = {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

DatabaseLock::~DatabaseLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DatabaseLock::guards(const QString &databasePath) const
{
    struct stat st = {};
    return m_known && m_state != State::HeldElsewhere &&
           ::stat(QFile::encodeName(databasePath).constData(), &st) == 0 && st.st_dev == m_device &&
           st.st_ino == m_inode;
}

} // namespace runtime
