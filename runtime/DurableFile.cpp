#include "runtime/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

namespace {

QString errorText(const QString &path)
{
    return path + QStringLiteral(" :: ") + QString::fromLocal8Bit(std::strerror(errno));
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

} // namespace

bool writeFileDurably(const QString &path, const QByteArray &bytes, bool replace, QString *error)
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

} // namespace runtime
