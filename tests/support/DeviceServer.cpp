/*
 * Runs a serial device server for one test as child processes and builds the addresses a client
 * uses to reach it. The constructor reserves port numbers, makeCertificates() may then prepare TLS
 * files in the temporary folder, and start() writes a configuration, launches ser2net and polls
 * until the ports listen. The order matters: m_tls, set by makeCertificates(), decides both what
 * configuration() writes and whether start() launches socat as well. The ports outlive stop(), so
 * addresses taken before a restart still hold after it. The address methods only format text and
 * do not check that anything is running.
 */
#include "tests/support/DeviceServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <list>

namespace {

// Ports free on the loopback now: held together while they are picked, so that no two are the same.
QList<quint16> freePorts(int count)
{
    // A QTcpServer can be neither copied nor moved, so the holders need a container that builds
    // them in place and never relocates them. Their destructors release the ports when the
    // function returns.
    std::list<QTcpServer> holders;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        QTcpServer &server = holders.emplace_back();
        // Port 0 lets the kernel choose a free port. A failed listen adds nothing, so the list can
        // be shorter than count and the caller has to check its size.
        if (server.listen(QHostAddress::LocalHost, 0))
            ports << server.serverPort();
    }
    return ports;
}

// Whether something listens on 127.0.0.1 at port, as the kernel lists it: asking by connecting would
// make the server open its device.
bool listening(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        // Once the blanks are collapsed, field 1 is the local address with its port and field 3
        // the socket state, where 0A means LISTEN. An established connection on the same port has
        // another state and does not count.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == wanted && fields[3] == "0A")
            return true;
    }
    return false;
}

// Runs one openssl command in the given folder, so the callers can use bare file names. A program
// that cannot be started, one that exceeds 60 seconds and a non-zero exit code all give false,
// with openssl's own message in the warning.
bool runOpenssl(const QStringList &arguments, const QString &folder)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 openssl.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

DeviceServer::DeviceServer()
{
    const QList<quint16> ports = freePorts(5);
    // It is all five ports or none: with fewer, every port stays 0, and start() takes a zero
    // m_telnetPort as the sign to give up.
    if (ports.size() == 5) {
        m_telnetPort = ports[0];
        m_rawPort = ports[1];
        m_tlsTelnetPort = ports[2];
        m_tlsRawPort = ports[3];
        m_clientAuthPort = ports[4];
    }
}

bool DeviceServer::available()
{
    // Only these two folders are searched, not the PATH, so a copy installed elsewhere counts as
    // absent.
    return !QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                .isEmpty();
}

bool DeviceServer::makeCertificates()
{
    const QString folder = m_dir.path();
    const auto subject = [](const char *name) { return QStringLiteral("/CN=%1").arg(QLatin1String(name)); };
    // The -nodes option leaves the private keys without a passphrase, so ser2net and socat can
    // load them with nobody there to type one.
    const QStringList key{QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes")};
    if (!runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"), subject("Bench test authority")},
                    folder))
        return false;
    // The extension files have to exist before the loop, whose signing step reads server.ext and
    // client.ext.
    if (!writeNames(folder))
        return false;
    // Each name takes two steps: a new key with a signing request, then a certificate signed by
    // the authority made above. The second step needs ca.key and ca.pem, so the authority has to
    // come first.
    for (const char *name : {"server", "client"}) {
        const QString base = QLatin1String(name);
        if (!runOpenssl(QStringList{QStringLiteral("req")} + key
                            + QStringList{QStringLiteral("-keyout"), base + QStringLiteral(".key"),
                                          QStringLiteral("-out"), base + QStringLiteral(".csr"),
                                          QStringLiteral("-subj"),
                                          subject(base == QLatin1String("server") ? "localhost" : "bench client")},
                        folder)
            || !runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                            base + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                            QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                            QStringLiteral("-out"), base + QStringLiteral(".pem"), QStringLiteral("-days"),
                            QStringLiteral("2"), QStringLiteral("-extfile"), base + QStringLiteral(".ext")},
                           folder))
            return false;
    }
    // Set only after every file has been made, so a failure halfway leaves the server without TLS
    // instead of pointing it at absent files.
    m_tls = true;
    return true;
}

bool DeviceServer::writeNames(const QString &folder)
{
    // The server's certificate names localhost only; the client's is for clients.
    QFile server(folder + QStringLiteral("/server.ext"));
    // Both files are flushed and closed when they go out of scope on return, before openssl reads
    // them.
    QFile client(folder + QStringLiteral("/client.ext"));
    return server.open(QIODevice::WriteOnly) && server.write("subjectAltName=DNS:localhost\n") > 0
           && client.open(QIODevice::WriteOnly) && client.write("extendedKeyUsage=clientAuth\n") > 0;
}

QString DeviceServer::configuration(const QString &devicePath) const
{
    // The device is opened when a client connects and closed when it leaves; "local" ignores the modem
    // lines, which a pseudo-terminal does not have.
    const QString connector = QStringLiteral("serialdev,%1,19200n81,local").arg(devicePath);
    // Formats one YAML entry. The three values go in through a single arg() call, so a percent
    // sign inside one of them is not taken for a placeholder.
    const auto connection = [&](const QString &name, const QString &accepter) {
        return QStringLiteral("connection: &%1\n  accepter: %2\n  connector: %3\n").arg(name, accepter, connector);
    };
    const QString tcp = QStringLiteral("tcp,127.0.0.1,%1");
    QString text = QStringLiteral("%YAML 1.1\n---\n");
    text += connection(QStringLiteral("telnet"), QStringLiteral("telnet(rfc2217),") + tcp.arg(m_telnetPort));
    text += connection(QStringLiteral("raw"), tcp.arg(m_rawPort));
    if (m_tls) {
        const QString ssl =
            QStringLiteral("ssl(key=%1,cert=%2)")
                .arg(m_dir.filePath(QStringLiteral("server.key")), m_dir.filePath(QStringLiteral("server.pem")));
        text += connection(QStringLiteral("telnettls"),
                           QStringLiteral("telnet(rfc2217),%1,").arg(ssl) + tcp.arg(m_tlsTelnetPort));
        text += connection(QStringLiteral("rawtls"), ssl + QLatin1Char(',') + tcp.arg(m_tlsRawPort));
    }
    return text;
}

bool DeviceServer::start(const QString &devicePath)
{
    // Ending a former run first frees its ports, so start() can be called again with another
    // device path.
    stop();
    if (m_telnetPort == 0) {
        qWarning("no free ports on the loopback for ser2net");
        return false;
    }
    QFile file(m_dir.filePath(QStringLiteral("ser2net.yaml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(configuration(devicePath).toUtf8()) <= 0) {
        qWarning("cannot write ser2net's configuration");
        return false;
    }
    // Closing flushes the text to disk before ser2net is launched to read it.
    file.close();
    // In the foreground, with its messages on standard error, and no lock files of its own.
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_process.start(QStringLiteral("ser2net"),
                    {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), file.fileName(),
                     QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_process.waitForStarted(10000)) {
        qWarning("ser2net did not start: %s", qPrintable(m_process.errorString()));
        return false;
    }
    QList<quint16> ports{m_telnetPort, m_rawPort};
    if (m_tls) {
        ports << m_tlsTelnetPort << m_tlsRawPort << m_clientAuthPort;
        // TLS that wants the client's certificate is terminated in front of the Telnet accepter.
        m_clientAuth.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // With fork, socat goes on listening after a client has connected. It passes the decrypted
        // bytes to the plain Telnet port, so those sessions reach the same accepter as rfc2217().
        m_clientAuth.start(
            QStringLiteral("socat"),
            {QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,cert=%2,key=%3,cafile=%4,verify=1")
                 .arg(m_clientAuthPort)
                 .arg(m_dir.filePath(QStringLiteral("server.pem")), m_dir.filePath(QStringLiteral("server.key")),
                      caFile()),
             QStringLiteral("TCP:127.0.0.1:%1").arg(m_telnetPort)});
    }
    // One limit of ten seconds covers all the ports together, not ten seconds for each.
    const QDeadlineTimer deadline(10000);
    for (const quint16 port : ports) {
        while (!listening(port)) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
                // The warning takes what ser2net has written so far, so messages() returns only
                // what comes afterwards.
                qWarning("ser2net does not listen on 127.0.0.1:%u: %s", port,
                         m_process.readAllStandardError().constData());
                return false;
            }
            QThread::msleep(20);
        }
    }
    return true;
}

void DeviceServer::stop()
{
    // socat goes first because it forwards to ser2net. Each process is asked to end, and is killed
    // if it has not done so in ten seconds; the last wait collects a killed process and returns at
    // once for one already finished.
    for (QProcess *process : {&m_clientAuth, &m_process}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(10000))
            process->kill();
        process->waitForFinished(10000);
    }
}

QString DeviceServer::rfc2217() const
{
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_telnetPort);
}

QString DeviceServer::raw() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_rawPort);
}

QString DeviceServer::rfc2217Tls(const QString &host) const
{
    return QStringLiteral("rfc2217+tls://%1:%2").arg(host).arg(m_tlsTelnetPort);
}

QString DeviceServer::rawTls(const QString &host) const
{
    return QStringLiteral("tcp+tls://%1:%2").arg(host).arg(m_tlsRawPort);
}

// The port number exists even without certificates, but something listens there only if
// makeCertificates() succeeded before start().
QString DeviceServer::rfc2217ClientAuth() const
{
    return QStringLiteral("rfc2217+tls://localhost:%1").arg(m_clientAuthPort);
}
