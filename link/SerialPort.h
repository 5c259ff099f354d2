#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

class QSerialPortInfo;

// A serial port of the PC, opened by its device path. Com n, as the windows number the ports, is a
// name that PortNames turns into a path; OpenPort opens that path. Each object is one port: the
// windows share one for the whole program, a search for devices opens one per port it tries.
// What differs between systems (how a device is named and locked, how bytes reach the driver) is in
// SerialPort_unix.cpp and SerialPort_win.cpp, of which the build takes one.
class SerialPort : public QObject
{
    Q_OBJECT

public:
    explicit SerialPort(QObject *parent = nullptr);

    // The system name of Com n: "COMn" on Windows ("" below 1); elsewhere KORVA_COM<n>, the user's ports
    // file, or a fixed table of the usual serial devices (see PortNames).
    static QString portNameFor(int portNumber);
    // A description of the device behind Com n, for tooltips ("" when the system knows none).
    static QString descriptionFor(int portNumber);

    // Opens the port by that name as the program does, lock included, and closes it again. On failure
    // the port layer's error and the system's words, when asked for.
    static bool tryOpen(const QString &name, QSerialPort::SerialPortError *error = nullptr, QString *text = nullptr);

    // True when Com n can be opened now. The open port of the program, if any, is left as it was.
    bool ProbePort(qint16 portNumber);

    // Closes the port if open, applies the settings ("19200,N,8,1") and the flow control
    // (0 none, 1 XON/XOFF, 2 RTS/CTS), opens the device at path exclusively, asserts RTS and drains
    // the input. On failure openFailure() tells which step failed and what the system said, and
    // openError() the port layer's error (NoError for an empty path or invalid settings).
    bool openPath(const QString &path, const QString &lineSettings, qint16 flowControl);
    // openPath on the device of Com n; portNumber() then tells n.
    bool OpenPort(qint16 portNumber, const QString &lineSettings, qint16 flowControl);
    // openPath on path as Com n: for Com n's adapter found again under another name of the same device.
    bool openPortAt(qint16 portNumber, const QString &path, const QString &lineSettings, qint16 flowControl);
    QString openFailure() const { return m_openFailure; }
    QSerialPort::SerialPortError openError() const { return m_openError; }

    // Discards every received byte waiting in the port.
    void FlushInput();

    enum class SendResult {
        Sent, // the system has taken every byte
        Held, // flow control kept the line past the sending bound; what was queued has been dropped
        Lost, // the line is gone (device removed, I/O error); the port has been closed
    };
    // Hands the bytes to the system in one write. When flow control (XOFF, CTS low) holds the line the
    // wait goes on, processing events, until the line is released or the sending bound passes: the
    // wire time of the bytes plus HoldLimitMs. The bytes may still be on their way on return:
    // msUntilSent() tells how long they take to leave.
    SendResult send(const QByteArray &bytes);
    // One byte through send; true when it was taken.
    bool SendByte(quint8 byte);

    // Milliseconds until the last bytes sent have left the PC: the larger of their computed wire time
    // and the wire time of what the driver still holds; 0 once they are out.
    int msUntilSent() const;
    // True when the bytes of the last send have not left within its sending bound.
    bool sendBoundPassed() const { return m_sendBound.hasExpired(); }
    // Drops whatever is queued for sending: after a hold, it would reach the device in the middle of
    // a later command.
    void dropOutput();

    // Time that n characters take on the line with the current settings (start, data, parity and stop
    // bits), in milliseconds, rounded up.
    int wireTimeMs(qint64 characters) const;

    bool isOpen() const { return m_port.isOpen(); }
    void close();
    // Com n of the last OpenPort (1 before any opening); NoPortNumber after openPath.
    qint16 portNumber() const { return m_portNumber; }
    static constexpr qint16 NoPortNumber = 0;
    // The device path of the last opening.
    QString path() const { return m_path; }
    // True when the port was closed because the line went away; cleared by the next opening.
    bool lineWasLost() const { return m_lost; }

    // Bytes received and not yet read.
    qint64 bytesAvailable() const { return m_port.isOpen() ? m_port.bytesAvailable() : 0; }
    bool readByte(quint8 &byte);
    // Moves received bytes into `into`, at most `room`, stopping after the first `stop` byte; returns
    // how many were moved. Bytes after the stop byte stay for the next reader.
    qint64 takeUntil(quint8 *into, qint64 room, quint8 stop);
    // Takes in, without waiting, what the system has received and the port has not yet read.
    void collectPending();
    // Takes every received byte.
    QByteArray readAll();
    // Hands a short request to the port's own output buffer and returns at once; the port writes it
    // from the event loop. For a search that waits on many ports at a time, where send()'s wait for
    // a held line would hold up the others; nothing tells when these bytes have left.
    bool queue(const QByteArray &bytes);

    // Extra time, beyond the wire time of a command, that flow control may hold the line while the
    // command is sent.
    static constexpr int HoldLimitMs = 2000;

    struct LineSettings
    {
        qint32 baud = 0;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    };
    // Reads the four comma-separated items of a settings text; nothing for an invalid text.
    static std::optional<LineSettings> parseLineSettings(const QString &text);
    // The settings that the open port holds, as the system reports them back.
    LineSettings settingsInUse() const;
    QSerialPort::FlowControl flowControl() const { return m_port.flowControl(); }

signals:
    // The port has bytes to read, its output moved on, or it stopped being usable; waiters re-check
    // their condition.
    void activity();
    // The line went away while the port was open (device unplugged, other end closed, I/O error).
    // The port is already closed; emitted once for each loss.
    void lineLost();

private:
    void onError(QSerialPort::SerialPortError error);
    void dropLostLine();

    // The parts that differ between systems (SerialPort_unix.cpp, SerialPort_win.cpp).
    // The device that a port name leads to, links followed, so that every name of one device opens
    // and locks that device.
    static QString lockedDeviceName(const QString &name);
    // True when nothing is at that name. The port layer takes a lock named after the device before it
    // opens it, so a device that is not there is said so before that: another program looking for the
    // same missing device may hold that lock for a moment.
    static bool deviceIsMissing(const QString &name);
    // True when the open port's other end has gone away.
    bool lineIsGone() const;
    // Bytes that the driver still holds for sending.
    qint64 driverQueued() const;
    // The whole of bytes to the system, waiting while flow control holds the line (send()).
    SendResult writeToLine(const QByteArray &bytes);
    // What the system tells of the device at path, for descriptionFor().
    static QSerialPortInfo systemPortInfo(const QString &path);

    QSerialPort m_port;
    QString m_path;
    qint16 m_portNumber = 1; // as a port control starts: on Com1
    quint64 m_openings = 0;  // counts openings, so a late notice of a lost line hits only its own
    bool m_lost = false;
    QString m_openFailure;
    QSerialPort::SerialPortError m_openError = QSerialPort::NoError;
    QDeadlineTimer m_departure{0}; // when the last bytes sent have left, by their wire time
    QDeadlineTimer m_sendBound{0}; // end of the sending bound of the last send
};
