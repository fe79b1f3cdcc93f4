#include "runtime/DurableFile.h"

#include "runtime/Causas.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

namespace {

QString errorText(const QString &path)
{
    const int numero = errno;
    return path + QStringLiteral(" :: ") + causaDelSistema(numero);
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// What a file that follows `like` is given: its read and write bits for each class of users
// that may write it. A class that may only read it gets nothing, since reading what follows it
// (a key) would give that class more than `like` gives.
mode_t modeFollowing(mode_t like)
{
    mode_t out = 0;
    for (const mode_t cls : {mode_t(S_IRWXU), mode_t(S_IRWXG), mode_t(S_IRWXO)}) {
        const mode_t rw = like & cls & (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
        if (rw & (S_IWUSR | S_IWGRP | S_IWOTH))
            out |= rw;
    }
    return out | S_IRUSR | S_IWUSR;
}

// Gives the file open as `fd` (for reading, or only naming it) the owner and group of `like`, as
// far as this user may: only the administrator gives a file away, but its owner may still give
// it a group of theirs. False when the file keeps a group apart.
bool followOwner(int fd, const struct stat &current, const struct stat &like)
{
    if (current.st_uid == like.st_uid && current.st_gid == like.st_gid)
        return true;
    if (::fchownat(fd, "", like.st_uid, like.st_gid, AT_EMPTY_PATH) == 0)
        return true;
    return current.st_gid != like.st_gid &&
           ::fchownat(fd, "", uid_t(-1), like.st_gid, AT_EMPTY_PATH) == 0;
}

// Owner and group first: a change of owner may take bits away again. A file with more than one
// name may be another's under its other name (a hard link to another database's key): it is
// given no other owner or group, nor any bit it lacks.
bool followAccess(int fd, const struct stat &current, const QString &like)
{
    struct stat l = {};
    if (::stat(QFile::encodeName(like).constData(), &l) != 0)
        return false;
    const bool otherNames = current.st_nlink > 1;
    bool ok = otherNames ? current.st_uid == l.st_uid && current.st_gid == l.st_gid
                         : followOwner(fd, current, l);
    mode_t wanted = modeFollowing(l.st_mode);
    if (otherNames && (wanted & ~current.st_mode) != 0) {
        wanted &= current.st_mode;
        ok = false;
    }
    if ((current.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0)
        ok = false;
    return ok;
}

} // namespace

bool matchAccess(const QString &path, const QString &like)
{
    // Without waiting: a pipe put in the file's place would hold the open for good.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st = {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && followAccess(fd, st, like);
    ::close(fd);
    return ok;
}

void followDatabase(const QString &path, const QString &database)
{
    struct stat l = {};
    if (::stat(QFile::encodeName(database).constData(), &l) != 0)
        return;
    // A descriptor that only names the file: closing one that reads or writes it would drop
    // every lock this process holds on it, and SQLite keeps its own on the shared-memory file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
        followOwner(fd, st, l);
        // Whoever may read or write the database reads or writes its log: SQLite needs both.
        const mode_t wanted =
            (l.st_mode & (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) | S_IRUSR |
            S_IWUSR;
        // The descriptor's own name: fchmod refuses a descriptor that only names its file.
        if ((st.st_mode & 07777) != wanted)
            ::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), wanted);
    }
    ::close(fd);
}

bool writeFileDurably(const QString &path, const QByteArray &bytes, bool replace, QString *error,
                      const QString &accessLike)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString temp = path + QStringLiteral(".tmp") +
                         QString::number(QRandomGenerator::global()->generate64(), 36);
    const QByteArray tempName = QFile::encodeName(temp);
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errorText(temp));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString why = errorText(temp);
            ::close(fd);
            ::unlink(tempName.constData());
            return fail(why);
        }
        done += n;
    }
    if (!accessLike.isEmpty()) {
        struct stat st = {};
        if (::fstat(fd, &st) == 0)
            followAccess(fd, st, accessLike);
    }
    if (::fsync(fd) != 0) {
        const QString why = errorText(temp);
        ::close(fd);
        ::unlink(tempName.constData());
        return fail(why);
    }
    ::close(fd);
    const QByteArray finalName = QFile::encodeName(path);
    // Without replacing, the name is linked, which fails when the file appeared meanwhile.
    const int rc = replace ? ::rename(tempName.constData(), finalName.constData())
                           : ::link(tempName.constData(), finalName.constData());
    const QString why = errorText(path);
    if (!replace || rc != 0)
        ::unlink(tempName.constData());
    if (rc != 0)
        return fail(why);
    if (!syncFolder(QFileInfo(path).absolutePath()))
        return fail(errorText(QFileInfo(path).absolutePath()));
    return true;
}

QString userName(uid_t uid)
{
    struct passwd pw = {};
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace runtime
