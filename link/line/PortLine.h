#pragma once

#include "link/line/Line.h"
#include "link/line/NetworkLine.h"
#include "link/line/SerialPort.h"

// The line behind a port as the user names it: Com n, a device path, or a network address
// ("rfc2217://host:4001"). Each opening chooses the kind by the name: a network address opens a
// network line, anything else a serial port of the PC. The windows' port, the link session and the
// device search hold one of these, so that a Com number may stand for a device server's port as well
// as for an adapter.
class PortLine : public Line
{
    Q_OBJECT

public:
    explicit PortLine(QObject *parent = nullptr);
    ~PortLine() override;

    static constexpr qint16 NoPortNumber = SerialPort::NoPortNumber;

    // Whether a port name is a network address rather than a device path.
    static bool isNetworkName(const QString &name);

    // As SerialPort's: open at path with a settings text ("19200,N,8,1") and a flow control index,
    // open Com n, or open path as Com n.
    bool openPath(const QString &path, const QString &lineSettings, qint16 flowControl);
    bool OpenPort(qint16 portNumber, const QString &lineSettings, qint16 flowControl);
    bool openPortAt(qint16 portNumber, const QString &path, const QString &lineSettings, qint16 flowControl);
    // True when Com n can be opened now; a network line is taken to be there (only connecting tells,
    // and a connection would disturb the server's other client). The open port is left as it was.
    bool ProbePort(qint16 portNumber);
    bool SendByte(quint8 byte) { return send(QByteArray(1, char(byte))) == SendResult::Sent; }
    qint16 portNumber() const { return m_portNumber; }
    QString path() const { return address(); }
    bool isNetwork() const { return m_current == &m_network; }

    // How network lines connect (time-out, certificates).
    void setNetworkOptions(const NetworkOptions &options) { m_network.setOptions(options); }

    bool open(const QString &address, const LineSettings &settings) override;
    void close() override { m_current->close(); }
    bool isOpen() const override { return m_current->isOpen(); }
    LineSettings settingsInUse() const override { return m_current->settingsInUse(); }
    bool carriesSettings() const override { return m_current->carriesSettings(); }
    QString takeLineErrors() override { return m_current->takeLineErrors(); }
    QString openingNote() const override { return m_current->openingNote(); }
    SendResult send(const QByteArray &bytes) override { return m_current->send(bytes); }
    bool queue(const QByteArray &bytes) override { return m_current->queue(bytes); }
    int msUntilSent() const override { return m_current->msUntilSent(); }
    bool sendBoundPassed() const override { return m_current->sendBoundPassed(); }
    void dropOutput() override { m_current->dropOutput(); }
    qint64 bytesAvailable() const override { return m_current->bytesAvailable(); }
    qint64 takeUntil(quint8 *into, qint64 room, quint8 stop) override { return m_current->takeUntil(into, room, stop); }
    QByteArray readAll() override { return m_current->readAll(); }
    void collectPending() override { m_current->collectPending(); }
    void FlushInput() override { m_current->FlushInput(); }

private:
    void onLost();

    SerialPort m_serial;
    NetworkLine m_network;
    Line *m_current = &m_serial;
    qint16 m_portNumber = 1; // as a port control starts: on Com1
};
