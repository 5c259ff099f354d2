#include "link/SerialPort.h"

#include "core/SystemErrorText.h"
#include "link/PortNames.h"

#include <QMutex>
#include <QSerialPortInfo>
#include <QStringList>

#include <cerrno>
#include <optional>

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

bool SerialPort::tryOpen(const QString &name, QSerialPort::SerialPortError *error, QString *text)
{
    if (deviceIsMissing(name)) {
        if (error)
            *error = QSerialPort::DeviceNotFoundError;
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
    if (error)
        *error = probe.error();
    if (text)
        *text = probe.errorString();
    return false;
}

std::optional<SerialPort::LineSettings> SerialPort::parseLineSettings(const QString &text)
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

SerialPort::LineSettings SerialPort::settingsInUse() const
{
    return {m_port.baudRate(), m_port.parity(), m_port.dataBits(), m_port.stopBits()};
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
    if (m_port.isOpen())
        m_port.close();
    ++m_openings;
    m_path = path;
    m_portNumber = NoPortNumber;
    m_lost = false;
    m_openFailure.clear();
    m_openError = QSerialPort::NoError;

    // Every step is checked before the port is opened: a port is never left open with settings that
    // the caller did not ask for.
    const auto settings = parseLineSettings(lineSettings);
    if (path.isEmpty() || !settings || flowControl < 0 || flowControl > 2) {
        m_openFailure = QStringLiteral("invalid port or settings");
        return false;
    }

    if (deviceIsMissing(path)) {
        m_openError = QSerialPort::DeviceNotFoundError;
        m_openFailure = systemErrorText(ENOENT);
        return false;
    }
    m_port.setPortName(lockedDeviceName(path));
    const QSerialPort::FlowControl flow = flowControl == 1   ? QSerialPort::SoftwareControl
                                          : flowControl == 2 ? QSerialPort::HardwareControl
                                                             : QSerialPort::NoFlowControl;
    if (!m_port.setFlowControl(flow) || !m_port.setBaudRate(settings->baud) || !m_port.setParity(settings->parity)
        || !m_port.setDataBits(settings->dataBits) || !m_port.setStopBits(settings->stopBits)) {
        m_openError = m_port.error();
        m_openFailure = m_port.errorString();
        return false;
    }

    if (!m_port.open(QIODevice::ReadWrite)) {
        m_openError = m_port.error();
        m_openFailure = m_port.errorString();
        return false;
    }

    // A device without modem-control lines (a pseudo-terminal), or a port whose RTS belongs to the
    // driver under hardware flow control, cannot have RTS set: that is not a failure of the open.
    if (!m_port.setRequestToSend(true) && m_port.error() != QSerialPort::UnsupportedOperationError
        && flow != QSerialPort::HardwareControl) {
        m_openError = m_port.error();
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

QByteArray SerialPort::readAll()
{
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

bool SerialPort::queue(const QByteArray &bytes)
{
    return m_port.isOpen() && m_port.write(bytes) == bytes.size();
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
    halfBits += m_port.stopBits() == QSerialPort::TwoStop          ? 4
                : m_port.stopBits() == QSerialPort::OneAndHalfStop ? 3
                                                                   : 2;
    const qint64 total = characters * halfBits * 1000;
    return int((total + 2 * baud - 1) / (2 * baud));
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
