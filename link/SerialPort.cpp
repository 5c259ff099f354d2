#include "link/SerialPort.h"

#include "link/PortNames.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstring>
#include <optional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

SerialPort::SerialPort(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPort::activity);
    connect(&m_port, &QSerialPort::bytesWritten, this, &SerialPort::activity);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPort::onError);
}

void SerialPort::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    const bool gone = error == QSerialPort::ReadError || error == QSerialPort::ResourceError
                      || (error == QSerialPort::UnknownError && lineIsGone());
    if (gone && m_port.isOpen()) {
        // The line is gone (device unplugged, other end closed): a hung-up terminal reads as
        // "readable" for ever, so keeping it open would spin the event loop. Closed once the port's
        // own handler has returned, unless the port has been opened afresh meanwhile.
        QMetaObject::invokeMethod(
            this, [this, opening = m_openings] {
                if (opening == m_openings)
                    dropLostLine();
            },
            Qt::QueuedConnection);
    }
    emit activity();
}

bool SerialPort::lineIsGone() const
{
#ifdef Q_OS_WIN
    return false;
#else
    if (!m_port.isOpen())
        return false;
    pollfd state{int(m_port.handle()), POLLIN, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#endif
}

QString SerialPort::PortNameFor(int portNumber)
{
    return PortNames::PortNameFor(portNumber);
}

QString SerialPort::DescriptionFor(int portNumber)
{
    const QString name = PortNameFor(portNumber);
    if (name.isEmpty())
        return QString();
#ifdef Q_OS_WIN
    const QSerialPortInfo info(name);
#else
    // The system knows its ports by device path; a KORVA_COM<n> link names one of them too.
    const QString device = QFileInfo(name).canonicalFilePath();
    QSerialPortInfo info;
    const QList<QSerialPortInfo> known = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &candidate : known) {
        if (!device.isEmpty() && QFileInfo(candidate.systemLocation()).canonicalFilePath() == device) {
            info = candidate;
            break;
        }
    }
#endif
    QStringList parts;
    if (!info.description().isEmpty())
        parts << info.description();
    if (!info.manufacturer().isEmpty())
        parts << info.manufacturer();
    return parts.join(QStringLiteral(", "));
}

QString SerialPort::LockedDeviceName(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
#else
    // The port's lock is named after the device: a link and the device it points to must take the
    // same lock, or two programs would share one line and read each other's replies.
    const QString device = QFileInfo(name).canonicalFilePath();
    return device.isEmpty() ? name : device;
#endif
}

bool SerialPort::ProbePort(qint16 portNumber)
{
    // The port that the program holds open answers True without being disturbed: closing and
    // reopening it would only prove what is already known.
    if (m_port.isOpen() && portNumber == m_portNumber)
        return true;
    const QString name = PortNameFor(portNumber);
    if (name.isEmpty())
        return false;
    return TryOpen(name);
}

bool SerialPort::TryOpen(const QString &name, QSerialPort::SerialPortError *error, QString *text)
{
    QSerialPort probe;
    probe.setPortName(LockedDeviceName(name));
    if (probe.open(QIODevice::ReadWrite)) {
        probe.close();
        return true;
    }
    if (error)
        *error = probe.error();
    if (text)
        *text = probe.errorString();
    return false;
}

std::optional<SerialPort::LineSettings> SerialPort::ParseLineSettings(const QString &text)
{
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() != 4)
        return std::nullopt;
    LineSettings settings;
    bool ok = false;
    settings.baud = items[0].toInt(&ok);
    if (!ok || settings.baud <= 0 || items[0].startsWith(QLatin1Char('+')))
        return std::nullopt;

    const QString parity = items[1].toUpper();
    if (parity == QLatin1String("N"))
        settings.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        settings.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        settings.parity = QSerialPort::OddParity;
    else
        return std::nullopt;

    const int dataBits = items[2].toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8)
        return std::nullopt;
    settings.dataBits = QSerialPort::DataBits(dataBits);

    if (items[3] == QLatin1String("1"))
        settings.stopBits = QSerialPort::OneStop;
    else if (items[3] == QLatin1String("2"))
        settings.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return settings;
}

bool SerialPort::OpenPort(qint16 portNumber, const QString &lineSettings, qint16 flowControl)
{
    if (m_port.isOpen())
        m_port.close();
    ++m_openings;
    m_portNumber = portNumber;
    m_lost = false;
    m_openFailure.clear();

    // Every step is checked before the port is opened: a port is never left open with settings that
    // the caller did not ask for.
    const QString name = PortNameFor(portNumber);
    const auto settings = ParseLineSettings(lineSettings);
    if (name.isEmpty() || !settings || flowControl < 0 || flowControl > 2) {
        m_openFailure = QStringLiteral("invalid port or settings");
        return false;
    }

    m_port.setPortName(LockedDeviceName(name));
    const QSerialPort::FlowControl flow = flowControl == 1 ? QSerialPort::SoftwareControl
                                          : flowControl == 2 ? QSerialPort::HardwareControl
                                                             : QSerialPort::NoFlowControl;
    if (!m_port.setFlowControl(flow) || !m_port.setBaudRate(settings->baud)
        || !m_port.setParity(settings->parity) || !m_port.setDataBits(settings->dataBits)
        || !m_port.setStopBits(settings->stopBits)) {
        m_openFailure = m_port.errorString();
        return false;
    }

    if (!m_port.open(QIODevice::ReadWrite)) {
        m_openFailure = m_port.errorString();
        return false;
    }

    // A device without modem-control lines (a pseudo-terminal), or a port whose RTS belongs to the
    // driver under hardware flow control, cannot have RTS set: that is not a failure of the open.
    if (!m_port.setRequestToSend(true)
        && m_port.error() != QSerialPort::UnsupportedOperationError && flow != QSerialPort::HardwareControl) {
        m_openFailure = m_port.errorString();
        m_port.close();
        return false;
    }
    FlushInput();
    m_port.clearError();
    m_departure = QDeadlineTimer(0);
    m_sendBound = QDeadlineTimer(0);
    return true;
}

void SerialPort::FlushInput()
{
    if (!m_port.isOpen())
        return;
    // Bytes already queued by the system are taken in too, then everything is dropped.
    collectPending();
    m_port.readAll();
}

void SerialPort::collectPending()
{
    if (m_port.isOpen())
        m_port.waitForReadyRead(0);
}

int SerialPort::wireTimeMs(qint64 characters) const
{
    const qint64 baud = m_port.baudRate();
    if (characters <= 0 || baud <= 0)
        return 0;
    // Counted in half bits, so that one and a half stop bits count exactly.
    qint64 halfBits = 2 * (1 + qint64(m_port.dataBits()));
    if (m_port.parity() != QSerialPort::NoParity)
        halfBits += 2;
    halfBits += m_port.stopBits() == QSerialPort::TwoStop ? 4 : m_port.stopBits() == QSerialPort::OneAndHalfStop ? 3 : 2;
    const qint64 total = characters * halfBits * 1000;
    return int((total + 2 * baud - 1) / (2 * baud));
}

qint64 SerialPort::driverQueued() const
{
    if (!m_port.isOpen())
        return 0;
#ifdef Q_OS_WIN
    return m_port.bytesToWrite();
#else
    int queued = 0;
    if (::ioctl(int(m_port.handle()), TIOCOUTQ, &queued) != 0)
        return 0; // a device that cannot tell: the computed wire time alone decides
    return queued;
#endif
}

int SerialPort::msUntilSent() const
{
    if (!m_port.isOpen())
        return 0;
    // The clock first: while it runs the driver's queue need not be asked, which saves a system call
    // on every exchange of a fast line, where the reply comes before the clock runs out.
    const qint64 byClock = m_departure.remainingTime();
    if (byClock != 0)
        return int(qMax(byClock, qint64(1)));
    const qint64 queued = driverQueued();
    return queued > 0 ? qMax(1, wireTimeMs(queued)) : 0;
}

void SerialPort::dropOutput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
    m_departure = QDeadlineTimer(0);
}

bool SerialPort::SendByte(quint8 byte)
{
    return Send(QByteArray(1, char(byte))) == SendResult::Sent;
}

SerialPort::SendResult SerialPort::Send(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return SendResult::Lost;
    m_sendBound = QDeadlineTimer(HoldLimitMs + wireTimeMs(bytes.size()), Qt::PreciseTimer);
#ifdef Q_OS_WIN
    // The driver queues the whole command; the clock and its queue tell when it has left.
    if (m_port.write(bytes) != bytes.size())
        return m_port.isOpen() ? SendResult::Held : SendResult::Lost;
    m_port.flush();
    m_departure = QDeadlineTimer(wireTimeMs(bytes.size()), Qt::PreciseTimer);
    return m_port.isOpen() ? SendResult::Sent : SendResult::Lost;
#else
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
        if (!waitUntilWritable()) {
            if (!m_port.isOpen())
                return SendResult::Lost;
            dropOutput();
            return SendResult::Held;
        }
    }
    return SendResult::Sent;
#endif
}

bool SerialPort::waitUntilWritable()
{
#ifdef Q_OS_WIN
    return false;
#else
    QEventLoop loop;
    QSocketNotifier writable(m_port.handle(), QSocketNotifier::Write);
    connect(&writable, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    connect(this, &SerialPort::activity, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (m_port.isOpen() && !m_sendBound.hasExpired()) {
        pollfd state{int(m_port.handle()), POLLOUT, 0};
        if (::poll(&state, 1, 0) > 0) {
            if (state.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                dropLostLine();
                return false;
            }
            if (state.revents & POLLOUT)
                return true;
        }
        limit.start(int(qMax(m_sendBound.remainingTime(), qint64(1))));
        loop.exec();
    }
    return false;
#endif
}

void SerialPort::dropLostLine()
{
    if (!m_port.isOpen())
        return;
    m_port.close();
    m_lost = true;
    emit activity();
    emit lineLost();
}

void SerialPort::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool SerialPort::readByte(quint8 &byte)
{
    char c = 0;
    if (!m_port.isOpen() || m_port.read(&c, 1) != 1)
        return false;
    byte = quint8(c);
    return true;
}

qint64 SerialPort::takeUntil(quint8 *into, qint64 room, quint8 stop)
{
    if (!m_port.isOpen() || room <= 0)
        return 0;
    char *target = reinterpret_cast<char *>(into);
    qint64 count = m_port.peek(target, room);
    if (count <= 0)
        return 0;
    if (const void *found = std::memchr(target, stop, size_t(count)))
        count = static_cast<const char *>(found) - target + 1;
    m_port.skip(count);
    return count;
}
