#include "sim/PseudoTerminal.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    if (m_closeWatch >= 0)
        ::close(m_closeWatch);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

bool PseudoTerminal::open(QString *error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        *error = systemError("cannot open a pseudo-terminal");
        return false;
    }
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = systemError("cannot unlock the pseudo-terminal");
        return false;
    }
    char name[256];
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        *error = systemError("cannot name the pseudo-terminal");
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        *error = systemError("cannot open the pseudo-terminal's slave side");
        return false;
    }
    // Raw mode: bytes pass both ways unchanged, with no echo, no line editing and no CR/LF translation.
    termios mode{};
    if (::tcgetattr(m_slave, &mode) != 0) {
        *error = systemError("cannot read the pseudo-terminal's mode");
        return false;
    }
    ::cfmakeraw(&mode);
    if (::tcsetattr(m_slave, TCSANOW, &mode) != 0) {
        *error = systemError("cannot set the pseudo-terminal to raw mode");
        return false;
    }
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
        *error = systemError("cannot make the pseudo-terminal non-blocking");
        return false;
    }
    // Without this watch the board still works; only a client's exclusive claim could outlive it.
    m_closeWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_closeWatch >= 0 && ::inotify_add_watch(m_closeWatch, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(m_closeWatch);
        m_closeWatch = -1;
    }
    return true;
}

int PseudoTerminal::pcBaud() const
{
    termios mode{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &mode) != 0)
        return 0;
    // Both sides of a pseudo-terminal share the settings that the PC's program made.
    switch (::cfgetospeed(&mode)) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

void PseudoTerminal::clientClosed()
{
    char events[4096];
    while (::read(m_closeWatch, events, sizeof events) > 0) {
    }
    // A serial port library claims the terminal for itself (TIOCEXCL) and gives the claim back when it
    // closes the port. A program that crashed never gives it back, and because the slave side is held
    // open here, the claim would outlive it and lock every later program out. So it ends with the client.
    ::ioctl(m_slave, TIOCNXCL);
}

PortLink::~PortLink()
{
    remove();
}

bool PortLink::create(const QString &linkPath, const QString &target, QString *error)
{
    const QByteArray link = QFile::encodeName(linkPath);
    struct stat existing {};
    if (::lstat(link.constData(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a symbolic link; it is left alone").arg(linkPath);
            return false;
        }
        if (::unlink(link.constData()) != 0 && errno != ENOENT) {
            *error = systemError(qPrintable(QStringLiteral("cannot replace %1").arg(linkPath)));
            return false;
        }
    }
    if (::symlink(QFile::encodeName(target).constData(), link.constData()) != 0) {
        *error = systemError(qPrintable(QStringLiteral("cannot create the link %1").arg(linkPath)));
        return false;
    }
    m_linkPath = linkPath;
    m_target = target;
    return true;
}

void PortLink::remove()
{
    if (m_linkPath.isEmpty())
        return;
    // Only our own link goes: another simulated board may have taken the name over since.
    const QByteArray link = QFile::encodeName(m_linkPath);
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length > 0 && QByteArray(target, length) == QFile::encodeName(m_target))
        ::unlink(link.constData());
    m_linkPath.clear();
}
