/*
 * Keeps what is known of the link and makes the status line from it on request. The setters store
 * the port, the state or the other adapter and emit changed(); onExchangeEnded turns the outcome
 * of an exchange into Answering or Failed by way of the same setState. No finished text is stored:
 * text() puts the port's settings around stateText(), which hands a failed exchange on to
 * failureText().
 */
#include "link/LinkStatus.h"

#include "core/AnsiText.h"
#include "core/KorvaContext.h"
#include "core/TextIds.h"
#include "link/DeviceFinder.h"

namespace {

// The flow-control list texts of the serial window, by handshake index.
constexpr int HandshakeTexts[] = {TextId::PcHandshakeNone, TextId::PcHandshakeXonXoff, TextId::PcHandshakeRtsCts};

} // namespace

// The context and the exchange are held by reference, so both must outlive this object.
LinkStatus::LinkStatus(const KorvaContext &context, const CommandExchange &exchange, QObject *parent)
    : QObject(parent), m_context(context), m_exchange(exchange)
{
    connect(&m_exchange, &CommandExchange::exchangeEnded, this, &LinkStatus::onExchangeEnded);
}

void LinkStatus::setPort(const PcSerialChoice &choice, const QString &path)
{
    // Versions heard on another port say nothing of the device on this one.
    if (choice.port != m_choice.port || path != m_path) {
        // With the same port and path the versions stay, so a change of line settings alone does
        // not clear them.
        m_hardware.clear();
        m_firmware.clear();
    }
    m_choice = choice;
    m_path = path;
    emit changed();
}

void LinkStatus::setState(State state)
{
    // The state and the time are stored before changed() goes out, because a listener may ask for
    // text() at once.
    m_state = state;
    if (state == State::Reconnected)
        m_reconnectedAt = QTime::currentTime();
    emit changed();
}

void LinkStatus::setOtherAdapter(const QString &path, const QString &description)
{
    // Path and description come first, since setState emits changed() and the text of OtherAdapter
    // reads both.
    m_otherPath = path;
    m_otherDescription = description;
    setState(State::OtherAdapter);
}

void LinkStatus::onExchangeEnded()
{
    const CommandExchange::Outcome outcome = m_exchange.outcome();
    if (outcome == CommandExchange::Outcome::Accepted) {
        if (m_exchange.lastCommand() == QLatin1String("v")) {
            // The reply begins at position 1 of RxBuffer, hence the + 1: with RxLength 12 the
            // bytes at positions 1 to 12 are copied.
            const QByteArray reply(reinterpret_cast<const char *>(m_exchange.RxBuffer.data()) + 1, m_exchange.RxLength);
            DeviceFinder::versionsInReply(reply, m_hardware, m_firmware);
        }
        // An accepted reply to any command leads here; the versions shown beside it are still
        // those of the last "v".
        return setState(State::Answering);
    }
    // The loss is the program's to tell (it then waits for the adapter); an exchange tried meanwhile
    // on the closed port changes nothing of that.
    if (outcome == CommandExchange::Outcome::LineLost
        || (outcome == CommandExchange::Outcome::PortNotOpen
            && (m_state == State::Waiting || m_state == State::OtherAdapter))) {
        // In the other states a port that is not open counts as a failure and goes on to Failed.
        return;
    }
    // Copied now because the next exchange overwrites the command and the buffers, while the text
    // may be asked for much later.
    m_failure = {outcome, m_exchange.lastCommand(), m_exchange.replyText(), m_exchange.TimerOut.interval()};
    setState(State::Failed);
}

QString LinkStatus::text() const
{
    if (m_state == State::NoPort)
        return stateText();
    // Handshakes 0 to 2 have a text; another value, such as 3, is shown as its number instead of
    // reading past the table.
    const int handshake = m_choice.handshake;
    const QString flowControl = handshake >= 0 && handshake < int(std::size(HandshakeTexts))
                                    ? m_context.textOrEmpty(HandshakeTexts[handshake])
                                    : QString::number(handshake);
    // The five values go in with one arg call, so a percent sign in a path is not taken for a
    // place marker.
    return m_context.textOrEmpty(TextId::StatusPortLine)
        .arg(QStringLiteral("Com%1").arg(m_choice.port), m_path, m_choice.lineSettings(), flowControl, stateText());
}

QString LinkStatus::stateText() const
{
    switch (m_state) {
    case State::NoPort: return m_context.textOrEmpty(TextId::StatusNoPort);
    case State::OpenFailed: return m_context.textOrEmpty(TextId::StatusOpenFailed);
    case State::Asking: return m_context.textOrEmpty(TextId::StatusAsking);
    case State::Answering:
        // One known version is enough for the fuller text; only when both are empty is the text
        // without versions used.
        if (m_hardware.isEmpty() && m_firmware.isEmpty())
            return m_context.textOrEmpty(TextId::StatusAnsweringNoVersions);
        return m_context.textOrEmpty(TextId::StatusAnswering).arg(m_hardware, m_firmware);
    case State::Failed: return failureText();
    case State::Waiting: return m_context.textOrEmpty(TextId::StatusWaiting);
    case State::OtherAdapter:
        return m_context.textOrEmpty(TextId::StatusOtherAdapter).arg(m_otherPath, m_otherDescription);
    case State::Reconnected:
        return m_context.textOrEmpty(TextId::StatusReconnected)
            .arg(m_reconnectedAt.toString(QStringLiteral("HH:mm:ss")));
    }
    return QString();
}

QString LinkStatus::failureText() const
{
    const QString command = visible(m_failure.command);
    const QString reply = visible(m_failure.reply);
    using Outcome = CommandExchange::Outcome;
    switch (m_failure.outcome) {
    case Outcome::NoReply:
        return m_context.textOrEmpty(TextId::StatusNoAnswer).arg(QString::number(m_failure.timeoutMs), command);
    case Outcome::Refused:
        // The device's own refusal begins with '0'; anything else is a reply it did not mean.
        return m_context
            .textOrEmpty(reply.startsWith(QLatin1Char('0')) ? TextId::StatusRefused : TextId::StatusNotUnderstood)
            .arg(command, reply);
    case Outcome::NoPrompt: return m_context.textOrEmpty(TextId::StatusNoPrompt).arg(command, reply);
    case Outcome::ReplyTooLong:
        return m_context.textOrEmpty(TextId::StatusReplyTooLong)
            .arg(command, QString::number(CommandExchange::BufferSize));
    case Outcome::HeldByFlowControl: return m_context.textOrEmpty(TextId::StatusHeld).arg(command);
    case Outcome::CommandTooLong:
        // Counts the characters of the command itself, not of the form made for display.
        return m_context.textOrEmpty(TextId::StatusCommandTooLong).arg(m_failure.command.size());
    case Outcome::PortNotOpen: return m_context.textOrEmpty(TextId::StatusPortNotOpen);
    // Neither outcome gets into m_failure, because onExchangeEnded returns before storing them.
    case Outcome::Accepted:
    case Outcome::LineLost: break;
    }
    return QString();
}
