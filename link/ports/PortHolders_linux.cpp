// Who holds a device, from /proc: every process's open files are links in /proc/PID/fd, and stat()
// through such a link reaches the file itself, so a process holds the device when one of them reaches
// the same file (device and inode) as the device's path. Its program's name is /proc/PID/comm.
#include "link/ports/PortHolders.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// The entries of a folder, without . and ..; none when it cannot be read (a process that ended, or one
// that this account may not look at).
QList<QByteArray> entries(const QByteArray &folder)
{
    QList<QByteArray> names;
    const std::unique_ptr<DIR, int (*)(DIR *)> directory(::opendir(folder.constData()), ::closedir);
    if (!directory)
        return names;
    while (const dirent *entry = ::readdir(directory.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    return names;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString programName(const QByteArray &processFolder)
{
    QFile comm(QString::fromLatin1(processFolder + "/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

QList<PortHolder> portHolders(const QString &path)
{
    QList<PortHolder> holders;
    struct stat device
    {
    };
    if (path.isEmpty() || ::stat(path.toLocal8Bit().constData(), &device) != 0)
        return holders;
    const qint64 self = ::getpid();
    for (const QByteArray &name : entries("/proc")) {
        bool isNumber = false;
        const qint64 processId = name.toLongLong(&isNumber);
        if (!isNumber || processId == self)
            continue;
        const QByteArray processFolder = "/proc/" + name;
        for (const QByteArray &descriptor : entries(processFolder + "/fd")) {
            struct stat file
            {
            };
            if (::stat((processFolder + "/fd/" + descriptor).constData(), &file) == 0 && sameFile(file, device)) {
                holders.append({programName(processFolder), processId});
                break;
            }
        }
    }
    return holders;
}
