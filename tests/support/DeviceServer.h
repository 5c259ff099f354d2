#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A serial device server for one test: the system's ser2net, listening on 127.0.0.1 only, in front of a
// device path (a korva-sim link). It offers a Telnet accepter with the Com Port Control option, a raw
// one, and, when started with certificates, a TLS one of each kind, and socat terminating TLS that
// wants a client certificate in front of the Telnet one. Its ports are chosen once, so that a stop and a start bring the same server back.
class DeviceServer
{
public:
    DeviceServer();
    ~DeviceServer() { stop(); }
    DeviceServer(const DeviceServer &) = delete;
    DeviceServer &operator=(const DeviceServer &) = delete;

    // Whether ser2net is installed (scripts/deps installs it): tests skip, saying so, when not.
    static bool available();

    // Certificates made for the test with openssl: an authority, a server certificate for "localhost"
    // only (so that 127.0.0.1 is the wrong name) and a client certificate. False when openssl failed.
    bool makeCertificates();
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString clientCertFile() const { return m_dir.filePath(QStringLiteral("client.pem")); }
    QString clientKeyFile() const { return m_dir.filePath(QStringLiteral("client.key")); }

    // Starts ser2net in front of devicePath and waits until every accepter listens; false (with a
    // warning) when it did not come up.
    bool start(const QString &devicePath);
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // What the server has written to standard error so far, to explain a failure.
    QString messages() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    QString rfc2217() const;
    QString raw() const;
    QString rfc2217Tls(const QString &host = QStringLiteral("localhost")) const;
    QString rawTls(const QString &host = QStringLiteral("localhost")) const;
    QString rfc2217ClientAuth() const;

private:
    QString configuration(const QString &devicePath) const;
    static bool writeNames(const QString &folder);

    QTemporaryDir m_dir;
    QProcess m_process;
    QProcess m_clientAuth; // socat, for TLS with a client certificate
    bool m_tls = false;
    quint16 m_telnetPort = 0;
    quint16 m_rawPort = 0;
    quint16 m_tlsTelnetPort = 0;
    quint16 m_tlsRawPort = 0;
    quint16 m_clientAuthPort = 0;
};
