// Why a device file cannot be opened, told apart by the system's own answers: a missing file, one
// that is no terminal, a refusal by its permissions, a held device.
#include "link/ports/PortProblems.h"

#include "core/SystemErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The account databases are read with the lookups that fill a buffer of the caller's: ports are examined
// on several threads at once, and getpwuid and getgrgid share one entry among all callers. lookUp(buffer)
// returns the lookup's result and sets the name it found; a buffer too small for the entry is enlarged.
template<typename LookUp>
QString nameFrom(LookUp lookUp, unsigned number)
{
    constexpr size_t LargestBuffer = 1024 * 1024; // an entry larger than this is no account of ours
    for (std::vector<char> buffer(4096); buffer.size() <= LargestBuffer; buffer.resize(buffer.size() * 2)) {
        const char *name = nullptr;
        const int result = lookUp(buffer, name);
        if (result == ERANGE)
            continue;
        if (result == 0 && name)
            return QString::fromLocal8Bit(name);
        break;
    }
    return QString::number(number);
}

QString groupName(gid_t gid)
{
    return nameFrom(
        [gid](std::vector<char> &buffer, const char *&name) {
            group entry{};
            group *found = nullptr;
            const int result = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
            if (found)
                name = found->gr_name;
            return result;
        },
        gid);
}

QString userName(uid_t uid)
{
    return nameFrom(
        [uid](std::vector<char> &buffer, const char *&name) {
            passwd entry{};
            passwd *found = nullptr;
            const int result = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
            if (found)
                name = found->pw_name;
            return result;
        },
        uid);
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
        systemText = systemErrorText(cause);
        break;
    default:
        kind = Kind::Other;
        systemText = systemErrorText(cause);
        break;
    }
    return false;
}
