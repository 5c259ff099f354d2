#pragma once

#include "link/line/ComPortControl.h"
#include "link/line/Line.h"
#include "link/line/NetworkAddress.h"
#include "link/line/TelnetCodec.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTcpSocket;

// How network lines connect: the time allowed to connect and agree on the line, and for encrypted lines
// the certificates. The environment gives the defaults (KORVA_CONNECT_TIMEOUT in seconds, KORVA_TLS_CA,
// KORVA_TLS_CERT, KORVA_TLS_KEY), so that the windows and a service can have them too; korva-cli's
// options take their place.
struct NetworkOptions
{
    static constexpr int DefaultConnectTimeoutMs = 5000;

    int connectTimeoutMs = DefaultConnectTimeoutMs;
    QString caFile;   // trusted authorities in PEM; empty: the system's
    QString certFile; // the client's certificate in PEM, for a server that asks for one
    QString keyFile;  // its private key in PEM

    static NetworkOptions fromEnvironment();
};

// A line to a serial port of a device server over TCP (see NetworkAddress): raw bytes, or Telnet with
// the Com Port Control option, in which case the far port is set to the line settings and confirms
// them, data bytes 0xFF are doubled both ways, and the far line's errors are reported. TLS, when the
// address asks for it, verifies the server's certificate and host name; nothing turns that off.
// Opening waits, with events processed, for the connection and the agreement on the line, at most the
// connect time-out. A connection that drops is a lost line, as an unplugged adapter is.
class NetworkLine : public Line
{
    Q_OBJECT

public:
    explicit NetworkLine(QObject *parent = nullptr);
    ~NetworkLine() override;

    void setOptions(const NetworkOptions &options) { m_options = options; }
    const NetworkOptions &options() const { return m_options; }

    bool open(const QString &address, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    // The settings confirmed by the server; for a raw line, none (rate 0): they are the server's own.
    LineSettings settingsInUse() const override;
    bool carriesSettings() const override;
    QString takeLineErrors() override;
    QString openingNote() const override { return m_note; }

    SendResult send(const QByteArray &bytes) override;
    bool queue(const QByteArray &bytes) override;
    int msUntilSent() const override;
    bool sendBoundPassed() const override;
    void dropOutput() override;

    qint64 bytesAvailable() const override { return m_data.size(); }
    qint64 takeUntil(quint8 *into, qint64 room, quint8 stop) override;
    QByteArray readAll() override;
    void collectPending() override;
    void FlushInput() override;

private:
    enum class Phase { Closed, Connecting, Agreeing, Open };

    bool connectSocket(const NetworkAddress &address);
    bool failWith(OpenFailure failure, const QString &text);
    // The connection carries bytes (for TLS, once encrypted): a raw line is open, a Telnet one agrees.
    void onCarrying();
    void onReadable();
    void onSocketGone();
    void dropLostLine();
    // Writes bytes already in the line's framing.
    bool writeRaw(const QByteArray &bytes);
    // Runs the event loop until done() or the deadline; false at the deadline.
    template<typename Done>
    bool waitFor(Done done, const QDeadlineTimer &deadline);

    NetworkOptions m_options;
    std::unique_ptr<QTcpSocket> m_socket;
    std::optional<NetworkAddress> m_address;
    std::optional<ComPortControl> m_control; // for a Telnet line
    TelnetCodec m_codec;
    Phase m_phase = Phase::Closed;
    QByteArray m_data; // received data bytes not yet read
    QString m_note;
    QStringList m_tlsErrors; // of the last handshake
    QDeadlineTimer m_departure{0};
    QDeadlineTimer m_sendBound{0};
};
