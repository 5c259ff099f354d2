#include "link/line/SerialPort.h"

#include "core/SystemErrorText.h"
#include "link/ports/PortNames.h"

#include <QMutex>
#include <QSerialPortInfo>
#include <QStringList>

#include <cerrno>
#include <optional>

SerialPort::SerialPort(QObject *parent) : Line(parent)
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
            this,
            [this, opening = m_openings] {
                if (opening == m_openings)
                    dropLostLine();
            },
            Qt::QueuedConnection);
    }
    emit activity();
}

QString SerialPort::portNameFor(int portNumber)
{
    return PortNames::portNameFor(portNumber);
}

QString SerialPort::descriptionFor(int portNumber)
{
    const QString name = portNameFor(portNumber);
    if (name.isEmpty())
        return QString();
    const QSerialPortInfo info = systemPortInfo(name);
    QStringList parts;
    if (!info.description().isEmpty())
        parts << info.description();
    if (!info.manufacturer().isEmpty())
        parts << info.manufacturer();
    return parts.join(QStringLiteral(", "));
}

bool SerialPort::ProbePort(qint16 portNumber)
{
    // The port that the program holds open answers True without being disturbed: closing and
    // reopening it would only prove what is already known.
    if (m_port.isOpen() && m_portNumber != NoPortNumber && portNumber == m_portNumber)
        return true;
    const QString name = portNameFor(portNumber);
    if (name.isEmpty())
        return false;
    return tryOpen(name);
}

bool SerialPort::tryOpen(const QString &name, OpenFailure *failure, QString *text)
{
    if (deviceIsMissing(name)) {
        if (failure)
            *failure = OpenFailure::Missing;
        if (text)
            *text = systemErrorText(ENOENT);
        return false;
    }
    // A probe holds the port's lock for a moment: probes on other threads of this program take turns
    // with it, so that none takes another's for a program that has the port.
    static QMutex oneProbeAtATime;
    const QMutexLocker probing(&oneProbeAtATime);
    QSerialPort probe;
    probe.setPortName(lockedDeviceName(name));
    if (probe.open(QIODevice::ReadWrite)) {
        probe.close();
        return true;
    }
    if (failure)
        *failure = failureOf(probe.error());
    if (text)
        *text = probe.errorString();
    return false;
}

LineSettings SerialPort::settingsInUse() const
{
    LineSettings settings;
    settings.baud = m_port.baudRate();
    settings.parity = m_port.parity() == QSerialPort::EvenParity  ? LineSettings::Parity::Even
                      : m_port.parity() == QSerialPort::OddParity ? LineSettings::Parity::Odd
                                                                  : LineSettings::Parity::None;
    settings.dataBits = int(m_port.dataBits());
    settings.stopBits = m_port.stopBits() == QSerialPort::TwoStop ? 2 : 1;
    settings.flow = m_port.flowControl() == QSerialPort::SoftwareControl   ? LineSettings::Flow::XonXoff
                    : m_port.flowControl() == QSerialPort::HardwareControl ? LineSettings::Flow::RtsCts
                                                                           : LineSettings::Flow::None;
    return settings;
}

bool SerialPort::OpenPort(qint16 portNumber, const QString &lineSettings, qint16 flowControl)
{
    return openPortAt(portNumber, portNameFor(portNumber), lineSettings, flowControl);
}

bool SerialPort::openPortAt(qint16 portNumber, const QString &path, const QString &lineSettings, qint16 flowControl)
{
    const bool opened = openPath(path, lineSettings, flowControl);
    m_portNumber = portNumber;
    return opened;
}

bool SerialPort::openPath(const QString &path, const QString &lineSettings, qint16 flowControl)
{
    if (const auto settings = LineSettings::parse(lineSettings, flowControl))
        return open(path, *settings);
    close();
    ++m_openings;
    beginOpening(path);
    m_portNumber = NoPortNumber;
    m_openError = QSerialPort::NoError;
    return failOpening(OpenFailure::InvalidSettings, QStringLiteral("invalid port or settings"));
}

Line::OpenFailure SerialPort::failureOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError: return OpenFailure::None;
    case QSerialPort::DeviceNotFoundError: return OpenFailure::Missing;
    case QSerialPort::PermissionError: return OpenFailure::Denied;
    case QSerialPort::UnsupportedOperationError: return OpenFailure::Unsupported;
    default: return OpenFailure::Other;
    }
}

bool SerialPort::failWith(QSerialPort::SerialPortError error, const QString &text)
{
    m_openError = error;
    return failOpening(failureOf(error), text);
}

bool SerialPort::open(const QString &path, const LineSettings &settings)
{
    if (m_port.isOpen())
        m_port.close();
    ++m_openings;
    beginOpening(path);
    m_portNumber = NoPortNumber;
    m_openError = QSerialPort::NoError;

    // Every step is checked before the port is opened: a port is never left open with settings that
    // the caller did not ask for.
    if (path.isEmpty())
        return failOpening(OpenFailure::InvalidSettings, QStringLiteral("invalid port or settings"));

    if (deviceIsMissing(path))
        return failWith(QSerialPort::DeviceNotFoundError, systemErrorText(ENOENT));
    m_port.setPortName(lockedDeviceName(path));
    const QSerialPort::FlowControl flow = settings.flow == LineSettings::Flow::XonXoff  ? QSerialPort::SoftwareControl
                                          : settings.flow == LineSettings::Flow::RtsCts ? QSerialPort::HardwareControl
                                                                                        : QSerialPort::NoFlowControl;
    const QSerialPort::Parity parity = settings.parity == LineSettings::Parity::Even  ? QSerialPort::EvenParity
                                       : settings.parity == LineSettings::Parity::Odd ? QSerialPort::OddParity
                                                                                      : QSerialPort::NoParity;
    if (!m_port.setFlowControl(flow) || !m_port.setBaudRate(settings.baud) || !m_port.setParity(parity)
        || !m_port.setDataBits(QSerialPort::DataBits(settings.dataBits))
        || !m_port.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)) {
        return failWith(m_port.error(), m_port.errorString());
    }

    if (!m_port.open(QIODevice::ReadWrite))
        return failWith(m_port.error(), m_port.errorString());

    // A device without modem-control lines (a pseudo-terminal), or a port whose RTS belongs to the
    // driver under hardware flow control, cannot have RTS set: that is not a failure of the open.
    if (!m_port.setRequestToSend(true) && m_port.error() != QSerialPort::UnsupportedOperationError
        && flow != QSerialPort::HardwareControl) {
        failWith(m_port.error(), m_port.errorString());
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

QByteArray SerialPort::readAll()
{
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

bool SerialPort::queue(const QByteArray &bytes)
{
    return m_port.isOpen() && m_port.write(bytes) == bytes.size();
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
    return send(QByteArray(1, char(byte))) == SendResult::Sent;
}

SerialPort::SendResult SerialPort::send(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return SendResult::Lost;
    m_sendBound = QDeadlineTimer(HoldLimitMs + wireTimeMs(bytes.size()), Qt::PreciseTimer);
    return writeToLine(bytes);
}

void SerialPort::dropLostLine()
{
    if (!m_port.isOpen())
        return;
    m_port.close();
    markLost();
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
