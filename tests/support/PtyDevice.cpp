/*
 * Plays a serial device on the master side of a pseudo-terminal, driven by a read notifier and a
 * single-shot timer. Incoming bytes are gathered into commands, and each finished command takes
 * the next scripted reply, if there is one, and is then announced by a signal. Replies and
 * unprompted bytes share one outgoing queue, so they leave in the order they were added. hangUp()
 * ends both directions and also serves as the destructor's clean-up.
 */
#include "tests/support/PtyDevice.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// No echo, no line editing, no CR/LF translation: every byte passes as it is, in both directions.
void makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return;
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
}

} // namespace

PtyDevice::PtyDevice()
{
    m_pacer.setSingleShot(true);
    connect(&m_pacer, &QTimer::timeout, this, &PtyDevice::sendDueBytes);

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return;
    const char *name = nullptr;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || (name = ::ptsname(m_master)) == nullptr) {
        ::close(m_master);
        // Resetting the descriptor makes isOpen() false and keeps hangUp() from closing it a
        // second time.
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    makeRaw(m_master);
    if (m_slaveKeeper >= 0)
        makeRaw(m_slaveKeeper);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyDevice::readFromProgram);
}

PtyDevice::~PtyDevice()
{
    hangUp();
}

void PtyDevice::mapToPort(int portNumber) const
{
    qputenv(QByteArray("KORVA_COM") + QByteArray::number(portNumber), m_slavePath.toLocal8Bit());
}

void PtyDevice::hangUp()
{
    // The timer has to stop along with the clearing of the queue, because sendDueBytes() takes a
    // head byte without checking that there is one.
    m_pacer.stop();
    m_outgoing.clear();
    if (m_readNotifier) {
        // The notifier goes before the descriptor is closed, so it never watches a closed or
        // reused number.
        m_readNotifier->setEnabled(false);
        delete m_readNotifier;
        m_readNotifier = nullptr;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (m_slaveKeeper >= 0) {
        ::close(m_slaveKeeper);
        m_slaveKeeper = -1;
    }
}

void PtyDevice::queueReply(const QByteArray &bytes, int delayMs, int gapMs)
{
    m_replies.enqueue({bytes, delayMs, gapMs});
}

void PtyDevice::send(const QByteArray &bytes, int delayMs, int gapMs)
{
    enqueue(bytes, delayMs, gapMs);
}

void PtyDevice::enqueue(const QByteArray &bytes, int delayMs, int gapMs)
{
    // Each byte carries the wait before it: "abc" with a delay of 50 and a gap of 10 is stored
    // with waits of 50, 10 and 10.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        m_outgoing.enqueue({bytes[i], i == 0 ? delayMs : gapMs});
    // A running timer is already counting for the byte at the head, so new bytes just line up
    // behind it.
    if (!m_pacer.isActive() && !m_outgoing.isEmpty())
        m_pacer.start(m_outgoing.head().delayMs);
}

void PtyDevice::sendDueBytes()
{
    // The head byte's delay has passed; bytes that follow it with no delay go out in the same burst.
    QByteArray burst;
    burst.append(m_outgoing.dequeue().byte);
    // With a gap of 0 a whole reply goes out in one write; any other gap ends the burst after each
    // byte.
    while (!m_outgoing.isEmpty() && m_outgoing.head().delayMs == 0)
        burst.append(m_outgoing.dequeue().byte);
    if (m_master >= 0) {
        const ssize_t written = ::write(m_master, burst.constData(), size_t(burst.size()));
        if (written != burst.size())
            qWarning("PtyDevice: wrote %zd of %lld bytes", written, static_cast<long long>(burst.size()));
    }
    if (!m_outgoing.isEmpty())
        m_pacer.start(m_outgoing.head().delayMs);
    else
        emit allSent();
}

bool PtyDevice::waitUntilSent(int limitMs)
{
    if (!sending())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &PtyDevice::allSent, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
    // The queue decides the result, not which signal ended the loop.
    return !sending();
}

void PtyDevice::readFromProgram()
{
    char chunk[256];
    for (;;) {
        // The descriptor does not block, so the loop drains what is there and ends when read() has
        // nothing more to give.
        const ssize_t count = ::read(m_master, chunk, sizeof chunk);
        if (count <= 0) {
            // EIO would come back on every turn of the event loop; the slave is kept open, so it
            // means the terminal is gone.
            if (count < 0 && errno == EIO && m_readNotifier)
                m_readNotifier->setEnabled(false);
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            const char byte = chunk[i];
            m_received.append(byte);
            // m_command survives between calls, so a command split over several reads is still put
            // together whole.
            if (byte != '\r') {
                m_command.append(byte);
                continue;
            }
            m_commands.append(m_command);
            const QByteArray command = m_command;
            m_command.clear();
            // The scripted reply is queued before the signal goes out, so bytes that a slot sends
            // in response follow it.
            if (!m_replies.isEmpty()) {
                const Reply reply = m_replies.dequeue();
                enqueue(reply.bytes, reply.delayMs, reply.gapMs);
            }
            emit commandReceived(command);
        }
    }
}
