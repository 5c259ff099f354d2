#include "link/PortProblems.h"

#include "core/KorvaContext.h"
#include "core/TextIds.h"
#include "link/SerialPort.h"

#include <QSerialPort>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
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
#endif

} // namespace

PortProblem PortProblem::Diagnose(qint16 number)
{
    PortProblem problem;
    problem.number = number;
    problem.path = SerialPort::PortNameFor(number);
    if (problem.path.isEmpty()) {
        problem.kind = Kind::Missing;
        return problem;
    }
#ifndef Q_OS_WIN
    const QByteArray path = problem.path.toLocal8Bit();
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        problem.kind = Kind::Missing;
        return problem;
    }
    if (!S_ISCHR(status.st_mode)) {
        problem.kind = Kind::NotSerial;
        return problem;
    }
    // A plain open first: it tells a permission problem from a held port, which the serial port's
    // own error does not.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        problem.account = userName(::geteuid());
        problem.group = groupName(status.st_gid);
        problem.owner = userName(status.st_uid);
        switch (cause) {
        case EACCES:
        case EPERM:
            // Joining the group helps only when the group may read and write the device.
            problem.kind = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) ? Kind::Permission
                                                                                       : Kind::OwnerOnly;
            break;
        case EBUSY:
            problem.kind = Kind::Held;
            break;
        case ENXIO:
        case ENODEV:
        case EIO:
            problem.kind = Kind::NotResponding;
            problem.systemText = QString::fromLocal8Bit(std::strerror(cause));
            break;
        default:
            problem.kind = Kind::Other;
            problem.systemText = QString::fromLocal8Bit(std::strerror(cause));
            break;
        }
        return problem;
    }
    ::close(fd);
#endif
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString text;
    if (SerialPort::TryOpen(problem.path, &error, &text))
        return problem;
    // The device itself opens, so a refusal now is another program's lock on it (on Windows, where
    // the device cannot be tried apart, "access denied" means the same).
    if (error == QSerialPort::PermissionError) {
        problem.kind = Kind::Held;
    } else if (error == QSerialPort::DeviceNotFoundError) {
        problem.kind = Kind::Missing;
    } else {
        problem.kind = Kind::Other;
        problem.systemText = text;
    }
    return problem;
}

QList<PortProblem> PortProblem::DiagnoseExisting(qint16 first, qint16 last)
{
    QList<PortProblem> problems;
    for (qint16 number = first; number <= last; ++number) {
        const PortProblem problem = Diagnose(number);
        if (problem.kind != Kind::None && problem.kind != Kind::Missing)
            problems.append(problem);
    }
    return problems;
}

QString PortProblem::describe(const KorvaContext &context) const
{
    const QString name = QStringLiteral("Com%1").arg(number);
    // Every reason names the port (%1) and its path (%2).
    const auto text = [&](int id) { return context.textOrEmpty(id).arg(name, path); };
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::Missing:
        return text(TextId::PortNotFound);
    case Kind::NotSerial:
        return text(TextId::PortNotASerialDevice);
    case Kind::Permission:
        return text(TextId::PortJoinTheGroup).arg(group, account);
    case Kind::OwnerOnly:
        return text(TextId::PortOnlyTheOwner).arg(owner, group, account);
    case Kind::Held:
        return text(TextId::PortUsedByAnother);
    case Kind::NotResponding:
        return text(TextId::PortDoesNotRespond).arg(systemText);
    case Kind::Other:
        return text(TextId::PortCannotBeOpened).arg(systemText);
    }
    return QString();
}

QString PortProblem::ExplainEmptyList(const KorvaContext &context, const QList<PortProblem> &problems)
{
    if (problems.isEmpty())
        return context.textOrEmpty(TextId::NoPortPresent);
    QString message = context.textOrEmpty(TextId::NoPortCanBeOpened);
    for (const PortProblem &problem : problems)
        message += QLatin1Char('\n') + problem.describe(context);
    return message;
}
