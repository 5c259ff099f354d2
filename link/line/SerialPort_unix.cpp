// The serial port where a port is a device file: devices reached through links, output written
// straight to the device, the line's state read with poll and ioctl.
#include "link/line/SerialPort.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class LineState { Writable, StillHeld, HungUp };

// Runs the event loop until the device takes bytes again, its other end goes away or the bound
// passes; any sign from the port re-checks.
LineState waitUntilWritable(const SerialPort &port, int fd, const QDeadlineTimer &bound)
{
    QEventLoop loop;
    QSocketNotifier writable(fd, QSocketNotifier::Write);
    QObject::connect(&writable, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QObject::connect(&port, &SerialPort::activity, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (port.isOpen() && !bound.hasExpired()) {
        pollfd state{fd, POLLOUT, 0};
        if (::poll(&state, 1, 0) > 0) {
            if (state.revents & (POLLHUP | POLLERR | POLLNVAL))
                return LineState::HungUp;
            if (state.revents & POLLOUT)
                return LineState::Writable;
        }
        limit.start(int(qMax(bound.remainingTime(), qint64(1))));
        loop.exec();
    }
    return LineState::StillHeld;
}

} // namespace

QString SerialPort::lockedDeviceName(const QString &name)
{
    // The port's lock is named after the device: a link and the device it points to must take the
    // same lock, or two programs would share one line and read each other's replies.
    const QString device = QFileInfo(name).canonicalFilePath();
    return device.isEmpty() ? name : device;
}

bool SerialPort::deviceIsMissing(const QString &name)
{
    return !QFileInfo::exists(name);
}

QSerialPortInfo SerialPort::systemPortInfo(const QString &path)
{
    // The system knows its ports by device path; a link (KORVA_COM<n>, /dev/serial/by-id) names one
    // of them too.
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty())
        return QSerialPortInfo();
    const QList<QSerialPortInfo> known = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &candidate : known) {
        if (QFileInfo(candidate.systemLocation()).canonicalFilePath() == device)
            return candidate;
    }
    return QSerialPortInfo();
}

bool SerialPort::lineIsGone() const
{
    if (!m_port.isOpen())
        return false;
    pollfd state{int(m_port.handle()), POLLIN, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

qint64 SerialPort::driverQueued() const
{
    if (!m_port.isOpen())
        return 0;
    int queued = 0;
    if (::ioctl(int(m_port.handle()), TIOCOUTQ, &queued) != 0)
        return 0; // a device that cannot tell: the computed wire time alone decides
    return queued;
}

SerialPort::SendResult SerialPort::writeToLine(const QByteArray &bytes)
{
    // Written straight to the device, the whole command in one call: the port's own buffered write
    // would take a full output queue (XOFF, CTS low) for a broken line and close it.
    const int fd = int(m_port.handle());
    // Whatever was sent before has left: its reply has come, or its wait ended after its departure.
    m_departure = QDeadlineTimer(0);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            // These bytes leave after the ones queued before them.
            const qint64 queuedBefore = qMax(m_departure.remainingTime(), qint64(0));
            m_departure = QDeadlineTimer(queuedBefore + wireTimeMs(written), Qt::PreciseTimer);
            done += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            dropLostLine();
            return SendResult::Lost;
        }
        // The system takes nothing more now: flow control holds the line.
        switch (waitUntilWritable(*this, fd, m_sendBound)) {
        case LineState::Writable: continue;
        case LineState::HungUp: dropLostLine(); return SendResult::Lost;
        case LineState::StillHeld:
            if (!m_port.isOpen())
                return SendResult::Lost;
            dropOutput();
            return SendResult::Held;
        }
    }
    return SendResult::Sent;
}
