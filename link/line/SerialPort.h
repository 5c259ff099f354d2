#pragma once

#include "link/line/Line.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

#include <optional>

class QSerialPortInfo;

// A serial port of the PC, the first kind of line, opened by its device path. Com n, as the windows number the ports, is a
// name that PortNames turns into a path; OpenPort opens that path. Each object is one port: the
// windows share one for the whole program, a search for devices opens one per port it tries.
// What differs between systems (how a device is named and locked, how bytes reach the driver) is in
// SerialPort_unix.cpp and SerialPort_win.cpp, of which the build takes one.
class SerialPort : public Line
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
    // why (a lock held by another program reads as Denied) and the system's words, when asked for.
    static bool tryOpen(const QString &name, OpenFailure *failure = nullptr, QString *text = nullptr);
    // What a failure of the port layer means for any line.
    static OpenFailure failureOf(QSerialPort::SerialPortError error);

    // True when Com n can be opened now. The open port of the program, if any, is left as it was.
    bool ProbePort(qint16 portNumber);

    // Closes the port if open, applies the settings, opens the device at path exclusively, asserts RTS
    // and drains the input. On failure openFailure() tells which step failed and what the system said,
    // and openError() the port layer's error (NoError for an empty path or invalid settings).
    bool open(const QString &path, const LineSettings &settings) override;
    // open with a settings text ("19200,N,8,1") and a flow control index (0 none, 1 XON/XOFF, 2 RTS/CTS).
    bool openPath(const QString &path, const QString &lineSettings, qint16 flowControl);
    // openPath on the device of Com n; portNumber() then tells n.
    bool OpenPort(qint16 portNumber, const QString &lineSettings, qint16 flowControl);
    // openPath on path as Com n: for Com n's adapter found again under another name of the same device.
    bool openPortAt(qint16 portNumber, const QString &path, const QString &lineSettings, qint16 flowControl);
    QSerialPort::SerialPortError openError() const { return m_openError; }

    void FlushInput() override;

    // The bytes go to the system in one write; flow control (XOFF, CTS low) may hold them (see Line).
    SendResult send(const QByteArray &bytes) override;
    // One byte through send; true when it was taken.
    bool SendByte(quint8 byte);

    // The larger of the computed wire time of the last bytes sent and that of what the driver still holds.
    int msUntilSent() const override;
    bool sendBoundPassed() const override { return m_sendBound.hasExpired(); }
    // After a hold, what is queued would reach the device in the middle of a later command.
    void dropOutput() override;

    bool isOpen() const override { return m_port.isOpen(); }
    void close() override;
    // Com n of the last OpenPort (1 before any opening); NoPortNumber after openPath.
    qint16 portNumber() const { return m_portNumber; }
    static constexpr qint16 NoPortNumber = 0;
    // The device path of the last opening.
    QString path() const { return address(); }

    qint64 bytesAvailable() const override { return m_port.isOpen() ? m_port.bytesAvailable() : 0; }
    bool readByte(quint8 &byte);
    qint64 takeUntil(quint8 *into, qint64 room, quint8 stop) override;
    void collectPending() override;
    QByteArray readAll() override;
    // The port's own output buffer takes the bytes and writes them from the event loop, where send()'s
    // wait for a held line would hold up the other ports of a search.
    bool queue(const QByteArray &bytes) override;

    // The settings that the open port holds, as the system reports them back.
    LineSettings settingsInUse() const override;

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

    // Records a failed step of an opening: the port layer's error and the system's words.
    bool failWith(QSerialPort::SerialPortError error, const QString &text);

    QSerialPort m_port;
    qint16 m_portNumber = 1; // as a port control starts: on Com1
    quint64 m_openings = 0;  // counts openings, so a late notice of a lost line hits only its own
    QSerialPort::SerialPortError m_openError = QSerialPort::NoError;
    QDeadlineTimer m_departure{0}; // when the last bytes sent have left, by their wire time
    QDeadlineTimer m_sendBound{0}; // end of the sending bound of the last send
};
