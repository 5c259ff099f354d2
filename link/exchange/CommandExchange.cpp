#include "link/exchange/CommandExchange.h"

#include "core/AnsiText.h"
#include "core/EventWait.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

// Bytes of an overlong reply that are read and dropped after the buffer is full, so that they do not
// stand at the start of the next reply; bounded so that a device that never stops cannot hold the
// program.
constexpr int MaxDiscardedBytes = 4096;

} // namespace

QString CommandExchange::Result::replyText() const
{
    return AnsiText::decode(reply);
}

bool CommandExchange::Result::refused() const
{
    return outcome == Outcome::Refused && reply.startsWith('0') && quint8(reply.back()) == Prompt;
}

CommandExchange::CommandExchange(KorvaContext &context, Line &line, TrafficLog *log, QObject *parent)
    : QObject(parent), m_context(context), m_line(line), m_log(log)
{
    TimerOut.setInterval(ReplyTimeoutMs);
    TimerOut.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the device is promised its full interval per byte.
    TimerOut.setTimerType(Qt::PreciseTimer);
    connect(&TimerOut, &QTimer::timeout, this, [this] { TimeoutElapsed = true; });
    m_departureTimer.setSingleShot(true);
    m_departureTimer.setTimerType(Qt::PreciseTimer);
}

CommandExchange::Result CommandExchange::Transact(const QString &command, Purpose purpose)
{
    if (m_running)
        return {Outcome::Busy,       purpose, command, {}, 0,
                TimerOut.interval(), false,   {}}; // never interleave two exchanges
    m_current = Result{};
    m_current.command = command;
    m_current.purpose = purpose;
    m_current.timeoutMs = TimerOut.interval();
    m_reply.clear();
    if (command.size() > MaxCommandLength)
        return finish(Outcome::CommandTooLong);
    if (!m_line.isOpen())
        return finish(m_line.lineWasLost() ? Outcome::LineLost : Outcome::PortNotOpen);

    m_running = true;
    m_overflow = false;
    m_line.takeLineErrors(); // errors from before this command are not this exchange's
    SendCommandText(command);
    LinkError = 0;
    if (m_sendResult == Line::SendResult::Sent)
        ReadReply(); // else the command never fully left: no reply is awaited
    // Flow control may still have held the command's end back in the queue, which is then dropped.
    m_current.commandLeft = m_sendResult == Line::SendResult::Sent;
    m_replyEndTime = trafficTime();
    LinkError = 0;
    m_current.reply = m_reply.bytes();
    m_current.lineErrors = m_line.takeLineErrors();
    LogExchange();
    m_running = false;
    // Whatever came before a loss is not a reply to rely on.
    if (!m_line.isOpen() && m_line.lineWasLost())
        return finish(Outcome::LineLost);
    return finish(judgedReply());
}

CommandExchange::Result CommandExchange::finish(Outcome outcome)
{
    m_current.outcome = outcome;
    m_last = m_current;
    emit exchangeEnded(m_last);
    return m_last;
}

QByteArray CommandExchange::sentBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(TxBuffer.data()) + 1, TxLength);
}

void CommandExchange::SendCommandText(const QString &command)
{
    const QByteArray bytes = AnsiText::encode(command);
    TxLength = qint16(bytes.size());
    for (int i = 1; i <= TxLength; ++i)
        TxBuffer[i] = quint8(bytes[i - 1]);
    SendCommand();
}

bool CommandExchange::SendCommand()
{
    ++TxLength;
    TxBuffer[TxLength] = '\r';
    m_sentAt.start();
    m_sentTime = trafficTime();
    m_lastByteNs.reset();
    m_sendResult = m_line.send(sentBytes());
    return m_sendResult == Line::SendResult::Sent;
}

bool CommandExchange::waitForDeparture()
{
    // The device cannot answer before it has the whole command: at a low baud rate a long command
    // takes seconds on the wire, and flow control may hold it in the driver's queue.
    for (;;) {
        if (m_line.bytesAvailable() > 0 || !m_line.isOpen())
            return false;
        const int remainingMs = m_line.msUntilSent();
        if (remainingMs == 0)
            return true;
        if (m_line.sendBoundPassed()) {
            m_line.dropOutput();
            m_sendResult = Line::SendResult::Held;
            return false;
        }
        m_departureTimer.start(remainingMs);
        sleepUntil([this] { return !m_departureTimer.isActive() || m_line.bytesAvailable() > 0 || !m_line.isOpen(); });
        m_departureTimer.stop();
    }
}

bool CommandExchange::awaitBytes(bool firstOfReply)
{
    if (m_line.bytesAvailable() > 0)
        return true;
    if (firstOfReply && !waitForDeparture())
        return m_line.bytesAvailable() > 0;

    TimeoutElapsed = false;
    TimerOut.start();
    sleepUntil([this] { return m_line.bytesAvailable() > 0 || TimeoutElapsed || !m_line.isOpen(); });
    TimerOut.stop();
    // A byte that came in the same moment as the time-out is still taken.
    if (m_line.bytesAvailable() == 0)
        m_line.collectPending();
    return m_line.bytesAvailable() > 0;
}

void CommandExchange::ReadReply()
{
    // Whatever has arrived is taken at once, up to the prompt; the reply timer restarts before each
    // wait, so the time-out still applies to the gap before every byte.
    bool firstOfReply = true;
    while (!m_reply.full()) {
        if (!awaitBytes(firstOfReply)) {
            LinkError |= 0x01;
            return;
        }
        if (firstOfReply) {
            const qint64 sinceDeparture = (m_sentAt.nsecsElapsed() + 999'999) / 1'000'000 - m_line.wireTimeMs(TxLength);
            m_current.answerTimeMs = int(std::max<qint64>(0, sinceDeparture));
        }
        firstOfReply = false;
        if (m_reply.takeFrom(m_line) > 0)
            m_lastByteNs = m_sentAt.nsecsElapsed();
        if (m_reply.endedWithPrompt())
            return;
    }
    discardOverflow();
}

void CommandExchange::discardOverflow()
{
    // The rest of an overlong reply is dropped up to its prompt, but a device that never stops
    // talking gets no more than one interval of the reply timer for it.
    m_overflow = true;
    const QDeadlineTimer limit(TimerOut.interval());
    std::array<quint8, 256> scratch{};
    for (int dropped = 0; dropped < MaxDiscardedBytes && !limit.hasExpired();) {
        if (!awaitBytes(false))
            break;
        const qint64 taken =
            m_line.takeUntil(scratch.data(), qMin<qint64>(scratch.size(), MaxDiscardedBytes - dropped), Prompt);
        dropped += int(taken);
        if (taken > 0 && scratch[taken - 1] == Prompt)
            break;
    }
}

CommandExchange::Outcome CommandExchange::judgedReply() const
{
    const QByteArray &reply = m_reply.bytes();
    if (!m_overflow && !reply.isEmpty() && quint8(reply.front()) == AcceptedMark)
        return m_reply.endedWithPrompt() ? Outcome::Accepted : Outcome::NoPrompt;
    if (!m_line.isOpen())
        return Outcome::PortNotOpen;
    if (m_sendResult == Line::SendResult::Held)
        return Outcome::HeldByFlowControl;
    if (reply.isEmpty())
        return Outcome::NoReply;
    if (m_overflow)
        return Outcome::ReplyTooLong;
    return Outcome::Refused;
}

void CommandExchange::LogSent()
{
    if (!m_log)
        return;
    TrafficEntry entry;
    entry.direction = TrafficEntry::Direction::Sent;
    entry.data = AnsiText::decode(QByteArrayView(TxBuffer.data() + 1, TxLength)) + QStringLiteral("\r\n");
    entry.time = m_sentTime;
    m_log->appendEntry(entry);
}

void CommandExchange::LogReceived()
{
    if (!m_log)
        return;
    TrafficEntry entry;
    entry.direction = TrafficEntry::Direction::Received;
    entry.data = AnsiText::decode(m_reply.bytes()) + QStringLiteral("\r\n");
    entry.time = m_replyEndTime;
    if (m_lastByteNs)
        entry.roundTripMs = double(*m_lastByteNs) / 1e6;
    m_log->appendEntry(entry);
}

void CommandExchange::LogExchange()
{
    LogSent();
    LogReceived();
}
