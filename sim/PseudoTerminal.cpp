#include "sim/PseudoTerminal.h"

#include "core/SystemErrorText.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), systemErrorText(errno));
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    if (m_clientWatch >= 0)
        ::close(m_clientWatch);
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
    // Without this watch the board still works; the line then counts as held for ever, and a client's
    // exclusive claim could outlive it.
    m_clientWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_clientWatch >= 0
        && ::inotify_add_watch(m_clientWatch, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(m_clientWatch);
        m_clientWatch = -1;
    }
    m_held = m_clientWatch < 0;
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

QString PseudoTerminal::pcLineSettings() const
{
    termios mode{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &mode) != 0)
        return QStringLiteral("unknown (%1)").arg(systemErrorText(errno));
    QString flow = QStringLiteral("none");
    if (mode.c_cflag & CRTSCTS)
        flow = QStringLiteral("RTS/CTS");
    else if (mode.c_iflag & (IXON | IXOFF))
        flow = QStringLiteral("XON/XOFF");
    return QStringLiteral("%1 baud, parity %2, stop bits %3, flow %4")
        .arg(pcBaud())
        .arg((mode.c_cflag & PARODD) ? QStringLiteral("O") : QStringLiteral("N or E"))
        .arg((mode.c_cflag & CSTOPB) ? 2 : 1)
        .arg(flow);
}

bool PseudoTerminal::heldByAnotherProcess() const
{
    // The system counts the opens of a terminal but does not tell: the processes' open files do.
    // Processes of other users stay unseen unless this one runs as root.
    const QByteArray slave = QFile::encodeName(m_slavePath);
    const QByteArray self = QByteArray::number(::getpid());
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return false;
    bool held = false;
    while (const dirent *process = ::readdir(processes)) {
        if (held)
            break;
        if (process->d_name[0] < '1' || process->d_name[0] > '9' || self == process->d_name)
            continue;
        const QByteArray fdFolder = QByteArray("/proc/") + process->d_name + "/fd";
        DIR *fds = ::opendir(fdFolder.constData());
        if (!fds)
            continue;
        while (const dirent *fd = ::readdir(fds)) {
            char target[256];
            const QByteArray link = fdFolder + '/' + fd->d_name;
            const ssize_t length = ::readlink(link.constData(), target, sizeof target);
            if (length == slave.size() && slave == QByteArrayView(target, length)) {
                held = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(processes);
    return held;
}

PseudoTerminal::ClientChange PseudoTerminal::takeClientEvents()
{
    if (m_clientWatch < 0)
        return ClientChange::None;
    // The system keeps the events in the order they happened, but merges one with the next when
    // they are alike, so they cannot be counted: what counts is whether the last of them is a close.
    // An open after it means a program has the line now (and may have written to it already).
    bool opened = false;
    bool closedLast = false;
    bool closedBefore = m_closedSinceOpen; // a close seen since the last open, here or at an earlier look
    bool handedOver = false;               // an open after such a close, while the line was held throughout
    alignas(inotify_event) char events[4096];
    ssize_t length = 0;
    while ((length = ::read(m_clientWatch, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            inotify_event event;
            std::memcpy(&event, events + at, sizeof event);
            if (event.mask & (IN_OPEN | IN_Q_OVERFLOW)) { // an overflow may hide an open
                handedOver = handedOver || (closedBefore && m_held);
                opened = true;
                closedLast = false;
                closedBefore = false;
            } else if (event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                closedLast = true;
                closedBefore = true;
            }
            at += ssize_t(sizeof(inotify_event) + event.len);
        }
    }
    ClientChange change = ClientChange::None;
    if (opened && !m_held) {
        m_held = true;
        // Opened and closed again since the last look: taken only if a program still has it.
        const bool stillFree = closedLast && releaseUnlessHeld() == ClientChange::Released;
        change = stillFree ? ClientChange::None : ClientChange::Taken;
    } else if (handedOver) {
        change = ClientChange::HandedOver;
    } else if (closedLast && m_held) {
        change = ClientChange::Closed;
    }
    m_closedSinceOpen = m_held && closedBefore;
    return change;
}

PseudoTerminal::ClientChange PseudoTerminal::releaseUnlessHeld()
{
    // A close leaves the line held while another program still has it open.
    if (!m_held || heldByAnotherProcess())
        return ClientChange::None;
    release();
    return ClientChange::Released;
}

bool PseudoTerminal::leftNothingBehind() const
{
    int exclusive = 1;
    int forThePc = 1;
    int forTheBoard = 1;
    return ::ioctl(m_slave, TIOCGEXCL, &exclusive) == 0 && exclusive == 0 && ::ioctl(m_slave, FIONREAD, &forThePc) == 0
           && forThePc == 0 && ::ioctl(m_master, FIONREAD, &forTheBoard) == 0 && forTheBoard == 0;
}

void PseudoTerminal::dropUnreadReplies()
{
    ::tcflush(m_slave, TCIFLUSH);
}

void PseudoTerminal::release()
{
    m_held = false;
    m_closedSinceOpen = false;
    // A serial port library claims the terminal for itself (TIOCEXCL) and gives the claim back when it
    // closes the port. A program that crashed never gives it back, and because the slave side is held
    // open here, the claim would outlive it and lock every later program out. So it ends with the last
    // program that held the line, and not before.
    int exclusive = 1;
    if (::ioctl(m_slave, TIOCGEXCL, &exclusive) != 0 || exclusive != 0)
        ::ioctl(m_slave, TIOCNXCL);
    // Replies that reached the PC's side but were never read go, as on a port nobody has open. They
    // can only be replies to programs that have gone: the board reads a new program's command only
    // after that program's open, which the events show before the board answers it. Nothing the PC
    // sent is dropped here: the board still reads and carries out every command that reached it.
    dropUnreadReplies();
}

PortLink::~PortLink()
{
    remove();
}

bool PortLink::create(const QString &linkPath, const QString &target, QString *error)
{
    const QByteArray link = QFile::encodeName(linkPath);
    struct stat existing
    {
    };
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
