#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

// The PC's serial port, one for the whole program. Ports are numbered as COM ports are: Com n.
class SerialPort : public QObject
{
    Q_OBJECT

public:
    explicit SerialPort(QObject *parent = nullptr);

    // The system name of Com n: "COMn" on Windows ("" below 1); elsewhere KORVA_COM<n>, the user's ports
    // file, or a fixed table of the usual serial devices (see PortNames).
    static QString PortNameFor(int portNumber);
    // A description of the device behind Com n, for tooltips ("" when the system knows none).
    static QString DescriptionFor(int portNumber);

    // The device that a port name leads to, links followed, so that every name of one device opens
    // and locks that device.
    static QString LockedDeviceName(const QString &name);

    // True when Com n can be opened now. The open port of the program, if any, is left as it was.
    bool ProbePort(qint16 portNumber);

    // Closes the port if open, applies the settings ("19200,N,8,1") and the flow control
    // (0 none, 1 XON/XOFF, 2 RTS/CTS), opens the port exclusively, asserts RTS and drains the input.
    bool OpenPort(qint16 portNumber, const QString &lineSettings, qint16 flowControl);

    // Discards every received byte waiting in the port.
    void FlushInput();

    // Sends one byte and waits, processing events, until the port has taken it. The wait is bounded:
    // false when the byte could not be written or did not leave within DrainLimitMs.
    bool SendByte(quint8 byte);

    bool isOpen() const { return m_port.isOpen(); }
    void close();
    qint16 portNumber() const { return m_portNumber; }

    // Bytes received and not yet read; reading takes one byte at a time.
    qint64 bytesAvailable() const { return m_port.isOpen() ? m_port.bytesAvailable() : 0; }
    bool readByte(quint8 &byte);

    QSerialPort &device() { return m_port; }

    static constexpr int DrainLimitMs = 2000;

    struct LineSettings
    {
        qint32 baud = 0;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    };
    // Reads the four comma-separated items of a settings text; nothing for an invalid text.
    static std::optional<LineSettings> ParseLineSettings(const QString &text);

signals:
    // The port has bytes to read, or stopped being usable; waiters re-check their condition.
    void activity();

private:
    void dropLostLine();

    QSerialPort m_port;
    qint16 m_portNumber = 1;
    quint64 m_openings = 0; // counts OpenPort calls, so a late notice of a lost line hits only its own
};
