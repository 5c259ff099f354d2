// The serial port on Windows: ports are named "COMn" and the driver queues what is written.
#include "link/line/SerialPort.h"

#include <QSerialPortInfo>

QString SerialPort::lockedDeviceName(const QString &name)
{
    // The system itself keeps a COM port to one user at a time; its name needs no resolving.
    return name;
}

bool SerialPort::deviceIsMissing(const QString &)
{
    // "COMn" names no file: the system says itself whether the port is there.
    return false;
}

QSerialPortInfo SerialPort::systemPortInfo(const QString &path)
{
    return QSerialPortInfo(path);
}

bool SerialPort::lineIsGone() const
{
    // A removed adapter shows as a read or resource error of the port, which onError takes as a loss.
    return false;
}

qint64 SerialPort::driverQueued() const
{
    return m_port.isOpen() ? m_port.bytesToWrite() : 0;
}

SerialPort::SendResult SerialPort::writeToLine(const QByteArray &bytes)
{
    // The driver queues the whole command; the clock and its queue tell when it has left.
    if (m_port.write(bytes) != bytes.size())
        return m_port.isOpen() ? SendResult::Held : SendResult::Lost;
    m_port.flush();
    m_departure = QDeadlineTimer(wireTimeMs(bytes.size()), Qt::PreciseTimer);
    return m_port.isOpen() ? SendResult::Sent : SendResult::Lost;
}
