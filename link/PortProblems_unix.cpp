// Why a device file cannot be opened, told apart by the system's own answers: a missing file, one
// that is no terminal, a refusal by its permissions, a held device.
#include "link/PortProblems.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString groupName(gid_t gid)
{
    if (const group *entry = ::getgrgid(gid))
        return QString::fromLocal8Bit(entry->gr_name);
    return QString::number(gid);
}

QString userName(uid_t uid)
{
    if (const passwd *entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

} // namespace

bool PortProblem::examineDevice()
{
    const QByteArray device = path.toLocal8Bit();
    struct stat status
    {
    };
    if (::stat(device.constData(), &status) != 0) {
        kind = Kind::Missing;
        return false;
    }
    if (!S_ISCHR(status.st_mode)) {
        kind = Kind::NotSerial;
        return false;
    }
    // A plain open first: it tells a permission problem from a held port, which the serial port's
    // own error does not.
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    const int cause = errno;
    account = userName(::geteuid());
    group = groupName(status.st_gid);
    owner = userName(status.st_uid);
    switch (cause) {
    case EACCES:
    case EPERM:
        // Joining the group helps only when the group may read and write the device.
        kind = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) ? Kind::Permission : Kind::OwnerOnly;
        break;
    case EBUSY: kind = Kind::Held; break;
    case ENXIO:
    case ENODEV:
    case EIO:
        kind = Kind::NotResponding;
        systemText = QString::fromLocal8Bit(std::strerror(cause));
        break;
    default:
        kind = Kind::Other;
        systemText = QString::fromLocal8Bit(std::strerror(cause));
        break;
    }
    return false;
}
