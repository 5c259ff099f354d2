#include "sim/SimServer.h"

#include "core/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

// The system hands bytes written to one side of the line on to the other within microseconds; two
// milliseconds leave room for a busy machine.
constexpr std::chrono::milliseconds SettleTime{2};

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), systemErrorText(errno));
}

} // namespace

SimServer::SimServer(PseudoTerminal &terminal, SimResponder &responder, const FaultOptions &faults)
    : m_terminal(terminal), m_line(terminal.masterFd()), m_responder(responder),
      m_scheduler(faults.delayBeforeReply, faults.byteSpacing()), m_lineBaud(faults.lineBaud)
{
}

bool SimServer::run(int stopFd, QString *error)
{
    using Clock = ReplyScheduler::Clock;
    while (true) {
        if (!m_waitingForRoom && !sendDue(error))
            return false;
        if (m_closeToSettle && Clock::now() >= *m_closeToSettle)
            settleClose();

        // Sleep in poll until a byte arrives, room opens up, the next reply byte falls due, a close
        // is to be decided on, or stop.
        timespec timeout{};
        const timespec *timeoutPointer = nullptr;
        std::optional<Clock::time_point> next = m_waitingForRoom ? std::nullopt : m_scheduler.nextDue();
        if (m_closeToSettle)
            next = std::min(next.value_or(*m_closeToSettle), *m_closeToSettle);
        if (next) {
            const auto wait = std::max(Clock::duration::zero(), *next - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = time_t(ns / 1'000'000'000);
            timeout.tv_nsec = long(ns % 1'000'000'000);
            timeoutPointer = &timeout;
        }
        // A program that sends commands and never reads the replies would make the queue grow
        // without end: past its bound the board takes no more commands until replies leave.
        const bool takingCommands = m_scheduler.size() < MaxQueuedBytes;
        pollfd fds[3] = {{m_line, short((takingCommands ? POLLIN : 0) | (m_waitingForRoom ? POLLOUT : 0)), 0},
                         {stopFd, POLLIN, 0},
                         {m_terminal.clientWatchFd(), POLLIN, 0}}; // a negative fd is skipped by poll
        if (::ppoll(fds, 3, timeoutPointer, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            *error = systemError("waiting on the line failed");
            return false;
        }
        if (fds[1].revents != 0)
            return true;
        if (fds[2].revents != 0)
            followClients();
        if (fds[0].revents & POLLOUT)
            m_waitingForRoom = false;
        if ((fds[0].revents & POLLIN) && !receive(error))
            return false;
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            *error = QStringLiteral("the pseudo-terminal failed");
            return false;
        }
        // POLLHUP cannot come while the slave side is held open here; if it ever does, stop
        // rather than spin on it.
        if ((fds[0].revents & POLLHUP) && !(fds[0].revents & POLLIN)) {
            *error = QStringLiteral("the pseudo-terminal hung up");
            return false;
        }
    }
}

bool SimServer::receive(QString *error)
{
    char buffer[512];
    const ssize_t count = ::read(m_line, buffer, sizeof buffer);
    if (count < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return true;
        *error = systemError("reading the line failed");
        return false;
    }
    if (count == 0) {
        *error = QStringLiteral("the pseudo-terminal was closed");
        return false;
    }
    // A program opens the line before it writes, so its open, and the close of a program before it,
    // are taken in before its bytes: a hand-over then drops nothing of the new program's.
    followClients();
    if (m_responder.logging())
        m_responder.noteLineSettings(m_terminal.pcLineSettings());
    // At the wrong rate the board hears only noise; it waits for a command that makes sense.
    if (m_lineBaud > 0 && m_terminal.pcBaud() != m_lineBaud)
        return true;
    const auto receivedAt = ReplyScheduler::Clock::now();
    for (const CommandFramer::Frame &frame : m_framer.feed(QByteArrayView(buffer, count)))
        m_scheduler.schedule(m_responder.respond(frame), receivedAt);
    return true;
}

void SimServer::followClients()
{
    const PseudoTerminal::ClientChange change = m_terminal.takeClientEvents();
    if (change == PseudoTerminal::ClientChange::HandedOver)
        dropWhatTheLeavingProgramWasOwed();
    // After a hand-over the new program may have closed the line too: that close is followed up below.
    if (change != PseudoTerminal::ClientChange::Closed
        && !(change == PseudoTerminal::ClientChange::HandedOver && m_terminal.lastEventWasClose())) {
        noteChange(change);
        return;
    }
    // A close that leaves the board nothing to do and the line nothing to undo is decided on a
    // moment later, when bytes that were on their way have landed: if there is still nothing, nobody
    // needs to know whether another program has the line open. Otherwise that is looked up now.
    if (!boardIsBusy() && m_terminal.leftNothingBehind())
        m_closeToSettle = ReplyScheduler::Clock::now() + SettleTime;
    else
        noteChange(m_terminal.releaseUnlessHeld());
}

bool SimServer::boardIsBusy() const
{
    return m_scheduler.size() > 0 || m_framer.hasPartialCommand();
}

void SimServer::settleClose()
{
    m_closeToSettle.reset();
    // What the board sent a moment ago may still be on its way, as the close's own bytes were.
    const bool sentJustNow = ReplyScheduler::Clock::now() - m_lastSent < SettleTime;
    if (!boardIsBusy() && !sentJustNow && m_terminal.leftNothingBehind())
        m_responder.note(QStringLiteral("line closed: nothing left to clear"));
    else
        noteChange(m_terminal.releaseUnlessHeld());
}

void SimServer::dropWhatTheLeavingProgramWasOwed()
{
    // The program that closed the line had sent every command now queued or half received: its
    // successor opened the line after that close and has sent nothing the board has read yet.
    m_scheduler.clear();
    m_framer = CommandFramer();
    m_terminal.dropUnreadReplies();
    m_waitingForRoom = false;
    m_responder.note(QStringLiteral("line handed over: what the program that closed it was owed is dropped"));
}

void SimServer::noteChange(PseudoTerminal::ClientChange change)
{
    switch (change) {
    case PseudoTerminal::ClientChange::Taken:
        // A command cut short by programs that have all gone would spoil the new program's first one.
        m_framer = CommandFramer();
        m_responder.note(QStringLiteral("line opened"));
        break;
    case PseudoTerminal::ClientChange::Released:
        // Replies still to go out were for programs that have all gone: they go nowhere, even when
        // another program opens the line before they fall due.
        m_scheduler.clear();
        m_waitingForRoom = false; // what waited for room is gone
        m_closeToSettle.reset();
        m_responder.note(QStringLiteral("line closed: no program holds it"));
        break;
    case PseudoTerminal::ClientChange::HandedOver:
    case PseudoTerminal::ClientChange::Closed:
    case PseudoTerminal::ClientChange::None: break;
    }
}

bool SimServer::sendDue(QString *error)
{
    if (m_scheduler.due(ReplyScheduler::Clock::now()).isEmpty())
        return true;
    // While no program holds the line, what the board sends reaches nobody, as on a port that nobody
    // has open; after a hand-over, what was owed to the program that left goes nowhere either. Opens
    // and closes are looked for first: a program that has just opened the line counts.
    followClients();
    const QByteArray due = m_scheduler.due(ReplyScheduler::Clock::now());
    if (due.isEmpty())
        return true;
    if (!m_terminal.isHeld()) {
        m_scheduler.consume(due.size());
        return true;
    }
    const ssize_t written = ::write(m_line, due.constData(), size_t(due.size()));
    if (written < 0) {
        if (errno == EAGAIN || errno == EINTR) {
            m_waitingForRoom = true;
            return true;
        }
        *error = systemError("writing to the line failed");
        return false;
    }
    m_scheduler.consume(written);
    m_lastSent = ReplyScheduler::Clock::now();
    if (written < due.size())
        m_waitingForRoom = true;
    return true;
}
