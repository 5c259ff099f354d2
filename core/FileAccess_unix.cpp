#include "core/FileAccess.h"

#include "core/SystemErrorText.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAccess {

bool openForAppend(QFile &file, QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // O_NOFOLLOW makes the system refuse a link at the last part of the path at the moment it opens
    // it; O_NONBLOCK keeps a FIFO put in the file's place from holding the open for ever.
    const QByteArray path = QFile::encodeName(file.fileName());
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int why = errno;
        return failed(why == ELOOP ? linkNotFollowed(file.fileName()) : systemErrorText(why));
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return failed(QStringLiteral("%1 is not a regular file").arg(file.fileName()));
    }
    // Back to blocking writes: a full disk must show as a failed write, not as a short one to retry.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Unbuffered: each write of the caller's is one write of the system's, made at once.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(file.errorString());
    }
    return true;
}

bool syncToDisk(QFile &file, QString *error)
{
    if (::fsync(file.handle()) == 0)
        return true;
    if (error)
        *error = systemErrorText(errno);
    return false;
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // rename() puts the new file in the place of the name to, whatever that name was: a link there is
    // replaced, never followed.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = systemErrorText(errno);
    return false;
}

} // namespace FileAccess
