#include "link/CommandExchange.h"

#include "core/AnsiText.h"
#include "core/ProgramTexts.h"

#include <QDeadlineTimer>
#include <QEventLoop>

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
}

bool CommandExchange::Transact()
{
    if (m_running)
        return false; // never interleave two exchanges on one line
    if (CommandText.size() > MaxCommandLength)
        return refuseOverlongCommand();
    if (!m_port.isOpen()) {
        m_context.ShowText(105, MessageIcon::Error);
        return false;
    }

    m_running = true;
    m_overflow = false;
    SendCommandText();
    LinkError = 0;
    if (m_sendFailed)
        RxLength = 0; // the command never fully left: no reply is awaited
    else
        ReadReply();
    LinkError = 0;
    LogExchange();
    const bool accepted = CheckReply();
    m_running = false;
    return accepted;
}

bool CommandExchange::refuseOverlongCommand()
{
    m_context.ShowMessage(ProgramTexts::commandTooLong(m_context, CommandText.size()), MessageIcon::Error);
    return false;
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
    m_sendFailed = false;
    for (int i = 1; i <= TxLength; ++i) {
        if (!m_port.SendByte(TxBuffer[i])) {
            m_sendFailed = true;
            return false;
        }
    }
    return true;
}

quint8 CommandExchange::ReadByte()
{
    TimeoutElapsed = false;
    TimerOut.start();
    if (m_port.bytesAvailable() == 0) {
        // Sleep in the event loop until the port has a byte or the reply timer fires; window events
        // are handled meanwhile.
        QEventLoop loop;
        const auto wake = connect(&m_port, &SerialPort::activity, &loop, &QEventLoop::quit);
        const auto timeout = connect(&TimerOut, &QTimer::timeout, &loop, &QEventLoop::quit);
        while (m_port.bytesAvailable() == 0 && !TimeoutElapsed && m_port.isOpen())
            loop.exec();
        disconnect(wake);
        disconnect(timeout);
    }
    quint8 byte = 0;
    if (!m_port.readByte(byte)) {
        LinkError |= 0x01;
        byte = 0;
    }
    TimerOut.stop();
    return byte;
}

void CommandExchange::ReadReply()
{
    int i = 0;
    do {
        ++i;
        RxLength = qint16(i);
        RxBuffer[i] = ReadByte();
    } while (RxBuffer[i] != Prompt && LinkError == 0 && i < BufferSize);
    if (LinkError != 0)
        --RxLength;
    else if (RxBuffer[i] != Prompt)
        discardOverflow();
}

void CommandExchange::discardOverflow()
{
    // The rest of an overlong reply is dropped up to its prompt, but a device that never stops
    // talking gets no more than one interval of the reply timer for it.
    m_overflow = true;
    const QDeadlineTimer limit(TimerOut.interval());
    for (int dropped = 0; dropped < MaxDiscardedBytes && !limit.hasExpired(); ++dropped) {
        const quint8 byte = ReadByte();
        if (LinkError != 0 || byte == Prompt)
            break;
    }
}

bool CommandExchange::CheckReply()
{
    if (!m_overflow && RxLength > 0 && RxBuffer[1] == AcceptedMark)
        return true;
    m_context.ShowText(105, MessageIcon::Error);
    return false;
}

void CommandExchange::LogSent()
{
    if (m_log)
        m_log->appendEntry(SentPrefix,
                           AnsiText::decode(QByteArrayView(TxBuffer.data() + 1, TxLength)) + QStringLiteral("\r\n"),
                           ColorRed);
}

void CommandExchange::LogReceived()
{
    if (m_log)
        m_log->appendEntry(ReceivedPrefix, replyText() + QStringLiteral("\r\n"), ColorBlue);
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
    return LeadingNumber(NextField());
}

float CommandExchange::LeadingNumber(const QString &text)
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
