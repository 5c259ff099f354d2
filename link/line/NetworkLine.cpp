/*
 * Carries a line's bytes over a TCP or TLS connection, either raw or through Telnet with the far
 * port's settings agreed first. open() waits with events processed while the socket's signals move
 * m_phase from Connecting, through Agreeing when there is an m_control, to Open; a failure sets it
 * to Closed. Received bytes pass through onReadable() into m_data, where the reading methods find
 * them. Sending goes through queue() and writeRaw(), with send() adding the clocks that
 * msUntilSent() and sendBoundPassed() read. Losses come together in onSocketGone(), which judges
 * them by the phase.
 */
#include "link/line/NetworkLine.h"

#include "link/line/KeepAlive.h"

#include <QEventLoop>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <utility>

namespace {

// Received data waiting to be read is bounded, as a serial port's input buffer is: a server that sends
// without end while nobody reads loses its newest bytes, not the program its memory.
constexpr qsizetype MaxWaitingData = 64 * 1024;
// Certificates and keys are small; anything far larger is not one.
constexpr qint64 MaxPemBytes = 1024 * 1024;

std::optional<QByteArray> readPem(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.read(MaxPemBytes + 1);
    if (bytes.size() > MaxPemBytes) {
        error = QStringLiteral("%1 is far too large to be a certificate or a key").arg(path);
        return std::nullopt;
    }
    return bytes;
}

int environmentTimeoutMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("KORVA_CONNECT_TIMEOUT", &ok);
    return ok && seconds >= 1 && seconds <= 600 ? seconds * 1000 : NetworkOptions::DefaultConnectTimeoutMs;
}

} // namespace

NetworkOptions NetworkOptions::fromEnvironment()
{
    NetworkOptions options;
    options.connectTimeoutMs = environmentTimeoutMs();
    options.caFile = qEnvironmentVariable("KORVA_TLS_CA");
    options.certFile = qEnvironmentVariable("KORVA_TLS_CERT");
    options.keyFile = qEnvironmentVariable("KORVA_TLS_KEY");
    return options;
}

NetworkLine::NetworkLine(QObject *parent) : Line(parent), m_options(NetworkOptions::fromEnvironment())
{
}

NetworkLine::~NetworkLine()
{
    // A socket destroyed while connected says it disconnected: nobody is to hear of it now.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// done() is asked before the deadline, so a condition already met counts even when time is up.
// Other handlers run meanwhile and may close the line, so a condition must also come true when the
// phase changes under it.
template<typename Done>
bool NetworkLine::waitFor(Done done, const QDeadlineTimer &deadline)
{
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // processEvents() sleeps until something happens; without this timer a silent server would
        // keep it asleep past the deadline.
        wake.start(int(qMax<qint64>(1, deadline.remainingTime())));
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool NetworkLine::failWith(OpenFailure failure, const QString &text)
{
    close();
    return failOpening(failure, text);
}

bool NetworkLine::open(const QString &address, const LineSettings &settings)
{
    close();
    beginOpening(address);
    m_data.clear();
    m_note.clear();
    m_tlsErrors.clear();
    m_codec = TelnetCodec();
    QString why;
    m_address = NetworkAddress::parse(address, &why);
    if (!m_address)
        return failOpening(OpenFailure::InvalidSettings, why);
    if (m_address->carriesSettings())
        m_control.emplace(settings);
    else
        m_control.reset();

    // One deadline covers connecting, the TLS handshake and the agreement on settings together.
    const QDeadlineTimer deadline(m_options.connectTimeoutMs, Qt::PreciseTimer);
    if (!connectSocket(*m_address))
        return false;
    const auto notConnecting = [this] { return m_phase != Phase::Connecting; };
    const QString where = QStringLiteral("%1 port %2").arg(m_address->host).arg(m_address->port);
    if (!waitFor(notConnecting, deadline))
        return failWith(OpenFailure::Other, QStringLiteral("no connection to %1 within %2 ms (connect time-out)")
                                                .arg(where)
                                                .arg(m_options.connectTimeoutMs));
    if (m_phase == Phase::Closed) {
        close(); // the socket's error has been recorded
        return false;
    }

    if (m_control) {
        const auto agreed = [this] {
            return m_phase != Phase::Agreeing || m_control->stage() == ComPortControl::Stage::Ready
                   || m_control->stage() == ComPortControl::Stage::Failed;
        };
        // Running out of time is not yet a failure: the stage found after timeIsUp() decides
        // whether the line opens.
        if (!waitFor(agreed, deadline))
            m_control->timeIsUp();
        if (m_phase == Phase::Closed) {
            close();
            return false;
        }
        if (m_control->stage() != ComPortControl::Stage::Ready) {
            return failWith(OpenFailure::Unsupported,
                            QStringLiteral("%1 cannot be used: %2").arg(where, m_control->failure()));
        }
        m_note = m_control->unconfirmedNote();
    }
    m_phase = Phase::Open;
    // A raw line has been in phase Open since it connected and may have taken bytes already; they
    // go, so that the line starts drained.
    m_data.clear();
    m_departure = QDeadlineTimer(0);
    m_sendBound = QDeadlineTimer(0);
    return true;
}

// Starts connecting without waiting; the outcome arrives through the signals. The socket stays in
// a local pointer until configured, so an unusable certificate or key file leaves m_socket empty.
bool NetworkLine::connectSocket(const NetworkAddress &address)
{
    std::unique_ptr<QTcpSocket> socket;
    if (address.tls) {
        if (!QSslSocket::supportsSsl())
            return failWith(OpenFailure::Unsupported, QStringLiteral("this system offers no TLS for encrypted lines"));
        auto ssl = std::make_unique<QSslSocket>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QString error;
        if (!m_options.caFile.isEmpty()) {
            const std::optional<QByteArray> pem = readPem(m_options.caFile, error);
            if (!pem)
                return failWith(OpenFailure::InvalidSettings, error);
            const QList<QSslCertificate> authorities = QSslCertificate::fromData(*pem, QSsl::Pem);
            if (authorities.isEmpty())
                return failWith(OpenFailure::InvalidSettings,
                                QStringLiteral("%1 holds no certificate in PEM form").arg(m_options.caFile));
            // These authorities take the place of the system's, rather than being added to them.
            configuration.setCaCertificates(authorities);
        }
        if (m_options.certFile.isEmpty() != m_options.keyFile.isEmpty())
            return failWith(OpenFailure::InvalidSettings,
                            QStringLiteral("a client certificate needs both its certificate and its key"));
        if (!m_options.certFile.isEmpty()) {
            const std::optional<QByteArray> certificate = readPem(m_options.certFile, error);
            const std::optional<QByteArray> key = certificate ? readPem(m_options.keyFile, error) : std::nullopt;
            if (!certificate || !key)
                return failWith(OpenFailure::InvalidSettings, error);
            const QList<QSslCertificate> chain = QSslCertificate::fromData(*certificate, QSsl::Pem);
            if (chain.isEmpty())
                return failWith(OpenFailure::InvalidSettings,
                                QStringLiteral("%1 holds no certificate in PEM form").arg(m_options.certFile));
            QSslKey privateKey(*key, QSsl::Rsa, QSsl::Pem);
            if (privateKey.isNull())
                privateKey = QSslKey(*key, QSsl::Ec, QSsl::Pem);
            if (privateKey.isNull())
                return failWith(OpenFailure::InvalidSettings,
                                QStringLiteral("%1 holds no RSA or EC private key in PEM form without a passphrase")
                                    .arg(m_options.keyFile));
            configuration.setLocalCertificateChain(chain);
            configuration.setPrivateKey(privateKey);
        }
        ssl->setSslConfiguration(configuration);
        // The errors are only collected for the message. Nothing here ignores them, so a
        // certificate that fails verification ends the handshake.
        connect(ssl.get(), &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            for (const QSslError &error : errors)
                m_tlsErrors << error.errorString();
        });
        connect(ssl.get(), &QSslSocket::encrypted, this, &NetworkLine::onCarrying);
        socket = std::move(ssl);
    } else {
        socket = std::make_unique<QTcpSocket>();
        connect(socket.get(), &QTcpSocket::connected, this, &NetworkLine::onCarrying);
    }
    connect(socket.get(), &QTcpSocket::connected, this, [this] {
        // Every command is a few bytes that must leave at once, and a dead server must be noticed.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        tuneKeepAlive(m_socket->socketDescriptor());
    });
    connect(socket.get(), &QTcpSocket::readyRead, this, &NetworkLine::onReadable);
    connect(socket.get(), &QTcpSocket::bytesWritten, this, &NetworkLine::activity);
    // One loss can raise both signals; once the first has been handled, the phase is Closed and
    // the second changes nothing.
    connect(socket.get(), &QTcpSocket::errorOccurred, this, &NetworkLine::onSocketGone);
    connect(socket.get(), &QTcpSocket::disconnected, this, &NetworkLine::onSocketGone);
    m_socket = std::move(socket);
    // The phase and m_socket are set before connecting, because onSocketGone() would otherwise
    // ignore a failure reported during the call.
    m_phase = Phase::Connecting;
    if (address.tls)
        static_cast<QSslSocket *>(m_socket.get())->connectToHostEncrypted(address.host, address.port);
    else
        m_socket->connectToHost(address.host, address.port);
    return true;
}

// A raw line is open as soon as it is connected. A Telnet line first writes what the control
// starts with and stays in Agreeing, where open() waits for the control to be ready or to fail.
void NetworkLine::onCarrying()
{
    m_phase = m_control ? Phase::Agreeing : Phase::Open;
    if (m_control)
        writeRaw(m_control->start());
}

// An open line is dropped and announced, a closed one has nothing to report, and during an opening
// the error is turned into a reason. That last path only records: open() sees the Closed phase and
// releases the socket.
void NetworkLine::onSocketGone()
{
    if (!m_socket)
        return;
    // A look for bytes that found none (collectPending) reports a time-out: the connection is fine.
    if (m_socket->error() == QAbstractSocket::SocketTimeoutError
        && m_socket->state() == QAbstractSocket::ConnectedState)
        return;
    if (m_phase == Phase::Open) {
        // Lost at once, so that an exchange waiting on the line ends with the loss (the socket itself
        // goes only once its own handler has returned).
        dropLostLine();
        return;
    }
    if (m_phase == Phase::Closed)
        return;
    const QString where = QStringLiteral("%1 port %2").arg(m_address->host).arg(m_address->port);
    const QAbstractSocket::SocketError error = m_socket->error();
    OpenFailure failure = OpenFailure::Other;
    QString text;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        failure = OpenFailure::Missing;
        text = QStringLiteral("%1 refused the connection (nothing listens there)").arg(where);
        break;
    case QAbstractSocket::HostNotFoundError:
        failure = OpenFailure::Missing;
        text = QStringLiteral("the host %1 is not known").arg(m_address->host);
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        failure = OpenFailure::Denied;
        text =
            QStringLiteral("the TLS handshake with %1 failed: %2")
                .arg(where, m_tlsErrors.isEmpty() ? m_socket->errorString() : m_tlsErrors.join(QStringLiteral("; ")));
        break;
    case QAbstractSocket::RemoteHostClosedError:
        // A server that takes the connection and closes it at once: most often its port is in use.
        text = QStringLiteral("%1 closed the connection at once (its serial port may be in use by another client, "
                              "or the server refused this client)")
                   .arg(where);
        break;
    default: text = QStringLiteral("%1: %2").arg(where, m_socket->errorString()); break;
    }
    m_phase = Phase::Closed;
    failOpening(failure, text);
}

// Telnet events are answered in every phase, while data is kept only once the line is open. Only
// what fits the limit is added: with 65000 bytes waiting and 1000 arriving, the first 536.
void NetworkLine::onReadable()
{
    if (!m_socket)
        return;
    const QByteArray received = m_socket->readAll();
    QByteArray data;
    if (m_control) {
        QList<TelnetCodec::Event> events;
        m_codec.decode(received, data, events);
        QByteArray answer;
        for (const TelnetCodec::Event &event : events) {
            answer += m_control->handle(event);
            m_codec.setPeerSendsBinary(m_control->receivesBinary());
        }
        if (!answer.isEmpty())
            writeRaw(answer);
    } else {
        data = received;
    }
    // Bytes before the line was agreed are no reply to anything sent on it.
    if (m_phase == Phase::Open)
        m_data.append(data.left(qMax<qsizetype>(0, MaxWaitingData - m_data.size())));
    emit activity();
}

void NetworkLine::dropLostLine()
{
    if (!isOpen() && m_phase != Phase::Open)
        return;
    // Closed and marked before the signals go out, so that a listener already sees isOpen() false
    // and lineWasLost() true. With the phase no longer Open, the same loss cannot be announced
    // twice.
    close();
    markLost();
    emit activity();
    emit lineLost();
}

// Lets go of the connection but leaves m_data and m_control, so bytes received before a loss can
// still be read and the settings still asked for.
void NetworkLine::close()
{
    m_phase = Phase::Closed;
    if (!m_socket)
        return;
    // The socket may be in the middle of emitting a signal that led here: it goes once that is done.
    QTcpSocket *socket = m_socket.release();
    // abort() makes a connected socket emit disconnected(); cut off first, it cannot come back
    // into onSocketGone().
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool NetworkLine::isOpen() const
{
    return m_phase == Phase::Open && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

LineSettings NetworkLine::settingsInUse() const
{
    // A raw line does not know the far port's rate: the default settings have baud 0, which makes
    // every wire time 0.
    return m_control ? m_control->settingsInUse() : LineSettings{};
}

bool NetworkLine::carriesSettings() const
{
    return !m_address || m_address->carriesSettings();
}

QString NetworkLine::takeLineErrors()
{
    return m_control ? ComPortControl::errorNames(m_control->takeLineErrors()) : QString();
}

bool NetworkLine::writeRaw(const QByteArray &bytes)
{
    if (!m_socket || m_socket->write(bytes) != bytes.size())
        return false;
    m_socket->flush();
    return true;
}

// Sent means that the socket has taken the bytes, not that they have arrived; Held is not returned
// here. For 10 bytes at 19200,N,8,1 the wire time is 6 ms, so the bound is 2006 ms and the
// departure 6 ms after the write. The caller's bytes are counted, before any Telnet encoding.
Line::SendResult NetworkLine::send(const QByteArray &bytes)
{
    if (!isOpen())
        return SendResult::Lost;
    // The bytes still have to cross the far port at its rate once the server has them.
    const int wireMs = wireTimeMs(bytes.size());
    m_sendBound = QDeadlineTimer(HoldLimitMs + wireMs, Qt::PreciseTimer);
    if (!queue(bytes))
        return SendResult::Lost;
    m_departure = QDeadlineTimer(wireMs, Qt::PreciseTimer);
    return SendResult::Sent;
}

// Telnet data is encoded according to whether this side sends binary; raw bytes go as they are.
// The clocks of send() are left alone, so a queued request adds no wire time to msUntilSent().
bool NetworkLine::queue(const QByteArray &bytes)
{
    if (!isOpen())
        return false;
    return writeRaw(m_control ? TelnetCodec::encodeData(bytes, m_control->sendsBinary()) : bytes);
}

int NetworkLine::msUntilSent() const
{
    if (!isOpen())
        return 0;
    const qint64 byClock = m_departure.remainingTime();
    qint64 queued = m_socket->bytesToWrite();
    if (m_address->tls)
        queued += static_cast<const QSslSocket *>(m_socket.get())->encryptedBytesToWrite();
    // The clock may run out while bytes are still in the socket; at least 1 is returned then,
    // because 0 tells the caller that all are out.
    if (queued > 0)
        return int(qMax<qint64>(1, byClock));
    return int(byClock);
}

bool NetworkLine::sendBoundPassed() const
{
    return m_sendBound.hasExpired();
}

void NetworkLine::dropOutput()
{
    // What the socket holds cannot be taken back; only the local estimate of its departure is reset.
    m_departure = QDeadlineTimer(0);
}

qint64 NetworkLine::takeUntil(quint8 *into, qint64 room, quint8 stop)
{
    if (room <= 0 || m_data.isEmpty())
        return 0;
    // The search stays within room, so the count cannot exceed it. With "AB\rCD" waiting and \r as
    // the stop byte, room 16 takes three bytes and leaves "CD"; room 2 takes "AB" and the stop
    // byte waits.
    qint64 count = qMin<qint64>(room, m_data.size());
    if (const void *found = std::memchr(m_data.constData(), stop, size_t(count)))
        count = static_cast<const char *>(found) - m_data.constData() + 1;
    std::memcpy(into, m_data.constData(), size_t(count));
    m_data.remove(0, count);
    return count;
}

QByteArray NetworkLine::readAll()
{
    return std::exchange(m_data, QByteArray());
}

void NetworkLine::collectPending()
{
    // With nothing buffered, a wait of 0 ms polls the system and new bytes come in through
    // readyRead. Bytes already buffered are taken directly, as that wait would look for further
    // ones. The poll can also discover a loss and close the line.
    if (isOpen() && m_socket->bytesAvailable() == 0)
        m_socket->waitForReadyRead(0);
    else if (isOpen())
        onReadable();
}

void NetworkLine::FlushInput()
{
    // Bytes that have arrived but were not yet taken in must go too, or they could pass for the
    // reply to the next command.
    collectPending();
    m_data.clear();
}
