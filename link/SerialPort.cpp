#include "link/SerialPort.h"

#include "link/PortNames.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>
#include <QTimer>

#include <optional>

SerialPort::SerialPort(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPort::activity);
    connect(&m_port, &QSerialPort::bytesWritten, this, &SerialPort::activity);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
            // The line is gone (device unplugged, other end closed): a hung-up terminal reads as
            // "readable" for ever, so keeping it open would spin the event loop. Closed once the
            // port's own handler has returned, unless the port has been opened afresh meanwhile.
            QMetaObject::invokeMethod(
                this, [this, opening = m_openings] {
                    if (opening == m_openings)
                        dropLostLine();
                },
                Qt::QueuedConnection);
        }
        if (error != QSerialPort::NoError)
            emit activity();
    });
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
    QSerialPort probe;
    probe.setPortName(LockedDeviceName(name));
    const bool opened = probe.open(QIODevice::ReadWrite);
    probe.close();
    return opened;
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

    // Every step is checked before the port is opened: a port is never left open with settings that
    // the caller did not ask for.
    const QString name = PortNameFor(portNumber);
    const auto settings = ParseLineSettings(lineSettings);
    if (name.isEmpty() || !settings || flowControl < 0 || flowControl > 2)
        return false;

    m_port.setPortName(LockedDeviceName(name));
    const QSerialPort::FlowControl flow = flowControl == 1 ? QSerialPort::SoftwareControl
                                          : flowControl == 2 ? QSerialPort::HardwareControl
                                                             : QSerialPort::NoFlowControl;
    if (!m_port.setFlowControl(flow) || !m_port.setBaudRate(settings->baud)
        || !m_port.setParity(settings->parity) || !m_port.setDataBits(settings->dataBits)
        || !m_port.setStopBits(settings->stopBits))
        return false;

    if (!m_port.open(QIODevice::ReadWrite))
        return false;

    // A device without modem-control lines (a pseudo-terminal), or a port whose RTS belongs to the
    // driver under hardware flow control, cannot have RTS set: that is not a failure of the open.
    if (!m_port.setRequestToSend(true)
        && m_port.error() != QSerialPort::UnsupportedOperationError && flow != QSerialPort::HardwareControl) {
        m_port.close();
        return false;
    }
    FlushInput();
    m_port.clearError();
    return true;
}

void SerialPort::FlushInput()
{
    if (!m_port.isOpen())
        return;
    // Bytes already queued by the system are taken in too, then everything is dropped.
    m_port.waitForReadyRead(0);
    m_port.readAll();
}

bool SerialPort::SendByte(quint8 byte)
{
    if (!m_port.isOpen())
        return false;
    const char data = char(byte);
    if (m_port.write(&data, 1) != 1)
        return false;
    m_port.flush();
    if (m_port.bytesToWrite() == 0)
        return true;

    // The system did not take the byte at once (flow control holds the line): wait for it, letting
    // the windows live, but not for ever.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &SerialPort::activity, &loop, &QEventLoop::quit);
    limit.start(DrainLimitMs);
    while (m_port.isOpen() && m_port.bytesToWrite() > 0 && limit.isActive())
        loop.exec();
    if (m_port.isOpen() && m_port.bytesToWrite() == 0)
        return true;
    // Whatever is still queued would go out in the middle of a later command.
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
    return false;
}

void SerialPort::dropLostLine()
{
    if (!m_port.isOpen())
        return;
    m_port.close();
    emit activity();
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
