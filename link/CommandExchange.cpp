#include "link/CommandExchange.h"

#include "core/AnsiText.h"
#include "core/EventWait.h"
#include "core/ProgramTexts.h"
#include "core/TextIds.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bytes of an overlong reply that are read and dropped after the buffer is full, so that they do not
// stand at the start of the next reply; bounded so that a device that never stops cannot hold the
// program.
constexpr int MaxDiscardedBytes = 4096;

} // namespace

CommandExchange::CommandExchange(KorvaContext &context, SerialPort &port, TrafficLog *log, QObject *parent)
    : QObject(parent), m_context(context), m_port(port), m_log(log)
{
    TimerOut.setInterval(ReplyTimeoutMs);
    TimerOut.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the device is promised its full interval per byte.
    TimerOut.setTimerType(Qt::PreciseTimer);
    connect(&TimerOut, &QTimer::timeout, this, [this] { TimeoutElapsed = true; });
    m_departureTimer.setSingleShot(true);
    m_departureTimer.setTimerType(Qt::PreciseTimer);

    // A loss during an exchange is told when that exchange ends; one between exchanges is told as soon
    // as the event that brought it has been handled.
    connect(&m_port, &SerialPort::lineLost, this, [this] {
        if (m_running)
            return;
        m_lossToReport = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_lossToReport)
                    return;
                reportLostLine();
                emit lineLostReported();
            },
            Qt::QueuedConnection);
    });
}

bool CommandExchange::Transact()
{
    if (m_running)
        return false; // never interleave two exchanges on one line
    m_lastCommand = CommandText;
    if (CommandText.size() > MaxCommandLength)
        return refuseOverlongCommand();
    if (!m_port.isOpen()) {
        if (m_port.lineWasLost()) {
            recordOutcome(Outcome::LineLost);
            reportLostLine();
        } else {
            recordOutcome(Outcome::PortNotOpen);
            if (!m_quiet)
                m_context.showText(TextId::CommandFailed, MessageIcon::Error);
        }
        return false;
    }

    m_running = true;
    m_overflow = false;
    m_sendHeld = false;
    SendCommandText();
    LinkError = 0;
    if (m_sendFailed) {
        RxLength = 0; // the command never fully left: no reply is awaited
    } else {
        ReadReply();
    }
    m_replyEndTime = trafficTime();
    LinkError = 0;
    LogExchange();
    m_running = false;
    if (!m_port.isOpen() && m_port.lineWasLost()) {
        // Whatever came before the loss is not a reply to rely on.
        recordOutcome(Outcome::LineLost);
        reportLostLine();
        return false;
    }
    return CheckReply();
}

bool CommandExchange::ask(const QString &command)
{
    if (m_running)
        return false;
    m_quiet = true;
    CommandText = command;
    const bool accepted = Transact();
    m_quiet = false;
    return accepted;
}

bool CommandExchange::refuseOverlongCommand()
{
    recordOutcome(Outcome::CommandTooLong);
    if (!m_quiet)
        m_context.showMessage(ProgramTexts::commandTooLong(m_context, CommandText.size()), MessageIcon::Error);
    return false;
}

void CommandExchange::recordOutcome(Outcome outcome)
{
    m_outcome = outcome;
    emit exchangeEnded();
}

QString CommandExchange::lineLostMessage() const
{
    // A port opened by its path has no Com number to name.
    if (m_port.portNumber() == SerialPort::NoPortNumber)
        return m_context.textOrEmpty(TextId::LineLostOnPath).arg(m_port.path());
    return m_context.textOrEmpty(TextId::LineLost).arg(m_port.portNumber());
}

void CommandExchange::reportLostLine()
{
    m_lossToReport = false;
    m_context.showMessage(lineLostMessage(), MessageIcon::Error);
}

void CommandExchange::SendCommandText()
{
    const QByteArray bytes = AnsiText::encode(CommandText);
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
    const SerialPort::SendResult result =
        m_port.send(QByteArray::fromRawData(reinterpret_cast<const char *>(TxBuffer.data()) + 1, TxLength));
    m_sendHeld = result == SerialPort::SendResult::Held;
    m_sendFailed = result != SerialPort::SendResult::Sent;
    return !m_sendFailed;
}

bool CommandExchange::waitForDeparture()
{
    // The device cannot answer before it has the whole command: at a low baud rate a long command
    // takes seconds on the wire, and flow control may hold it in the driver's queue.
    for (;;) {
        if (m_port.bytesAvailable() > 0 || !m_port.isOpen())
            return false;
        const int remainingMs = m_port.msUntilSent();
        if (remainingMs == 0)
            return true;
        if (m_port.sendBoundPassed()) {
            m_port.dropOutput();
            m_sendHeld = true;
            return false;
        }
        m_departureTimer.start(remainingMs);
        sleepUntil([this] { return !m_departureTimer.isActive() || m_port.bytesAvailable() > 0 || !m_port.isOpen(); });
        m_departureTimer.stop();
    }
}

bool CommandExchange::awaitBytes(bool firstOfReply)
{
    if (m_port.bytesAvailable() > 0)
        return true;
    if (firstOfReply && !waitForDeparture())
        return m_port.bytesAvailable() > 0;

    TimeoutElapsed = false;
    TimerOut.start();
    sleepUntil([this] { return m_port.bytesAvailable() > 0 || TimeoutElapsed || !m_port.isOpen(); });
    TimerOut.stop();
    // A byte that came in the same moment as the time-out is still taken.
    if (m_port.bytesAvailable() == 0)
        m_port.collectPending();
    return m_port.bytesAvailable() > 0;
}

void CommandExchange::ReadReply()
{
    // Whatever has arrived is taken at once, up to the prompt; the reply timer restarts before each
    // wait, so the time-out still applies to the gap before every byte.
    RxLength = 0;
    m_answerTimeMs = 0;
    bool firstOfReply = true;
    while (RxLength < BufferSize) {
        if (!awaitBytes(firstOfReply)) {
            LinkError |= 0x01;
            RxBuffer[RxLength + 1] = 0;
            return;
        }
        if (firstOfReply) {
            const qint64 sinceDeparture = (m_sentAt.nsecsElapsed() + 999'999) / 1'000'000 - m_port.wireTimeMs(TxLength);
            m_answerTimeMs = int(std::max<qint64>(0, sinceDeparture));
        }
        firstOfReply = false;
        const qint64 taken = m_port.takeUntil(RxBuffer.data() + 1 + RxLength, BufferSize - RxLength, Prompt);
        if (taken > 0)
            m_lastByteNs = m_sentAt.nsecsElapsed();
        RxLength += qint16(taken);
        if (RxLength > 0 && RxBuffer[RxLength] == Prompt)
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
            m_port.takeUntil(scratch.data(), qMin<qint64>(scratch.size(), MaxDiscardedBytes - dropped), Prompt);
        dropped += int(taken);
        if (taken > 0 && scratch[taken - 1] == Prompt)
            break;
    }
}

bool CommandExchange::CheckReply()
{
    recordOutcome(judgedReply());
    if (m_outcome == Outcome::Accepted || m_outcome == Outcome::NoPrompt)
        return true;
    if (!m_quiet)
        m_context.showText(TextId::CommandFailed, MessageIcon::Error);
    return false;
}

CommandExchange::Outcome CommandExchange::judgedReply() const
{
    if (!m_overflow && RxLength > 0 && RxBuffer[1] == AcceptedMark)
        return RxBuffer[RxLength] == Prompt ? Outcome::Accepted : Outcome::NoPrompt;
    if (!m_port.isOpen())
        return Outcome::PortNotOpen;
    if (m_sendHeld)
        return Outcome::HeldByFlowControl;
    if (RxLength == 0)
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
    entry.data = replyText() + QStringLiteral("\r\n");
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

QString CommandExchange::replyText() const
{
    return AnsiText::decode(QByteArrayView(RxBuffer.data() + 1, RxLength));
}

bool CommandExchange::unreadFieldsRemain() const
{
    for (int i = std::max<int>(RxPos, 1); i < RxLength; ++i) {
        const quint8 byte = RxBuffer[i];
        if (byte != ' ' && byte != '\r' && byte != '\n')
            return true;
    }
    return false;
}

QString CommandExchange::NextField()
{
    QString field;
    while (RxPos >= 1 && RxPos <= RxLength) {
        const quint8 byte = RxBuffer[RxPos];
        if (byte == ' ' || byte == '\r' || byte == '\n' || byte == Prompt)
            break;
        field.append(AnsiText::decodeByte(byte));
        ++RxPos;
    }
    if (RxPos >= 1 && RxPos <= RxLength && RxBuffer[RxPos] == ' ')
        ++RxPos;
    return field;
}

float CommandExchange::NextNumber()
{
    return leadingNumber(NextField());
}

float CommandExchange::leadingNumber(const QString &text)
{
    // Optional sign, digits, optional '.' and fraction digits; the decimal point never depends on the
    // regional settings.
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('+') || text[end] == QLatin1Char('-')))
        ++end;
    qsizetype digits = 0;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128) {
        ++end;
        ++digits;
    }
    if (end < text.size() && text[end] == QLatin1Char('.')) {
        qsizetype fraction = 0;
        while (end + 1 + fraction < text.size() && text[end + 1 + fraction].isDigit()
               && text[end + 1 + fraction].unicode() < 128)
            ++fraction;
        if (fraction > 0 || digits > 0)
            end += 1 + fraction;
        digits += fraction;
    }
    if (digits == 0)
        return 0.0f;
    bool ok = false;
    const double value = text.left(end).toLatin1().toDouble(&ok);
    if (!ok)
        return 0.0f;
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return float(value);
}
