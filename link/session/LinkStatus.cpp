/*
 * Turns the state of a link session into the text of a status line. Nothing is cached: text() puts
 * the port, path and settings around stateText(), which picks one message per session state and
 * leaves a failed exchange to failureText(). The session's stateChanged signal is passed on as
 * changed, after which a listener asks for the text again. Context and session are held by
 * reference, so both must outlive this object.
 */
#include "link/session/LinkStatus.h"

#include "core/AnsiText.h"
#include "core/KorvaContext.h"
#include "core/TextIds.h"

namespace {

// The flow-control list texts of the serial window, by handshake index.
constexpr int HandshakeTexts[] = {TextId::PcHandshakeNone, TextId::PcHandshakeXonXoff, TextId::PcHandshakeRtsCts};

} // namespace

LinkStatus::LinkStatus(const KorvaContext &context, const LinkSession &session, QObject *parent)
    : QObject(parent), m_context(context), m_session(session)
{
    // The state argument is dropped on the way. A listener that calls text() at once still gets
    // the new state, because setState() stores it before emitting.
    connect(&m_session, &LinkSession::stateChanged, this, &LinkStatus::changed);
}

QString LinkStatus::text() const
{
    // In this state the session's choice may still be the default one, so no port or settings are
    // shown.
    if (m_session.state() == LinkSession::State::NoPort)
        return stateText();
    const PcSerialChoice &choice = m_session.choice();
    const int handshake = choice.handshake;
    // An index outside the table is shown as its number: 1 gives the XON/XOFF text, 3 gives "3".
    const QString flowControl = handshake >= 0 && handshake < int(std::size(HandshakeTexts))
                                    ? m_context.textOrEmpty(HandshakeTexts[handshake])
                                    : QString::number(handshake);
    // A raw network line cannot set the line: nothing is claimed of its settings.
    if (m_session.port().isNetwork() && !m_session.port().carriesSettings())
        return m_context.textOrEmpty(TextId::StatusRawNetworkLine)
            .arg(QStringLiteral("Com%1").arg(choice.port), m_session.path(), stateText());
    // The arg() with several strings fills the places in one pass, so a "%1" inside a path is not
    // replaced in turn.
    return m_context.textOrEmpty(TextId::StatusPortLine)
        .arg(QStringLiteral("Com%1").arg(choice.port), m_session.path(), choice.lineSettings(), flowControl,
             stateText());
}

QString LinkStatus::stateText() const
{
    using State = LinkSession::State;
    switch (m_session.state()) {
    case State::NoPort: return m_context.textOrEmpty(TextId::StatusNoPort);
    case State::OpenFailed: return m_context.textOrEmpty(TextId::StatusOpenFailed);
    case State::Opening: return m_context.textOrEmpty(TextId::StatusAsking);
    case State::Answering:
        // confirmed() leaves both empty when the reply to "v" was accepted but held no two
        // versions.
        if (m_session.hardware().isEmpty() && m_session.firmware().isEmpty())
            return m_context.textOrEmpty(TextId::StatusAnsweringNoVersions);
        return m_context.textOrEmpty(TextId::StatusAnswering).arg(m_session.hardware(), m_session.firmware());
    case State::OpenWithoutAnswer: return failureText();
    case State::LostWaiting: return m_context.textOrEmpty(TextId::StatusWaiting);
    case State::OtherAdapter:
        return m_context.textOrEmpty(TextId::StatusOtherAdapter)
            .arg(m_session.otherAdapter().path, m_session.otherAdapter().describe());
    // Entered twice in a good reconnection: first with NothingToCompare, before the device is
    // asked, then with the result. The text can thus go from the plain reconnected message to the
    // one naming the same device.
    case State::Reconnected: {
        const QString at = m_session.reconnectedAt().toString(QStringLiteral("HH:mm:ss"));
        if (m_session.deviceCheck() == LinkSession::DeviceCheck::Same)
            return m_context.textOrEmpty(TextId::StatusSameDevice).arg(at, m_session.hardware(), m_session.firmware());
        return m_context.textOrEmpty(TextId::StatusReconnected).arg(at);
    }
    case State::OtherDevice:
        // The heard versions were cleared in this case, so there are none to set against the
        // confirmed ones.
        if (m_session.deviceCheck() == LinkSession::DeviceCheck::Unidentified)
            return m_context.textOrEmpty(TextId::StatusUnidentifiedDevice);
        return m_context.textOrEmpty(TextId::StatusOtherDevice)
            .arg(m_session.heardHardware(), m_session.heardFirmware(), m_session.hardware(), m_session.firmware());
    }
    return QString();
}

QString LinkStatus::failureText() const
{
    const CommandExchange::Result &failure = m_session.lastFailure();
    const QString command = visible(failure.command);
    const QString reply = visible(failure.replyText());
    using Outcome = CommandExchange::Outcome;
    switch (failure.outcome) {
    case Outcome::NoReply:
        return m_context.textOrEmpty(TextId::StatusNoAnswer).arg(QString::number(failure.timeoutMs), command);
    case Outcome::Refused:
        // The device's own refusal begins with '0'; anything else is a reply it did not mean.
        return m_context
            .textOrEmpty(reply.startsWith(QLatin1Char('0')) ? TextId::StatusRefused : TextId::StatusNotUnderstood)
            .arg(command, reply);
    case Outcome::NoPrompt: return m_context.textOrEmpty(TextId::StatusNoPrompt).arg(command, reply);
    case Outcome::ReplyTooLong:
        // The size goes in as text: a plain int after the command would be taken as arg()'s field
        // width.
        return m_context.textOrEmpty(TextId::StatusReplyTooLong)
            .arg(command, QString::number(CommandExchange::BufferSize));
    case Outcome::HeldByFlowControl: return m_context.textOrEmpty(TextId::StatusHeld).arg(command);
    case Outcome::CommandTooLong:
        return m_context.textOrEmpty(TextId::StatusCommandTooLong).arg(failure.command.size());
    case Outcome::PortNotOpen: return m_context.textOrEmpty(TextId::StatusPortNotOpen);
    // LinkSession returns before storing a failure for Accepted or LineLost; these and Busy give
    // an empty text.
    case Outcome::Accepted:
    case Outcome::Busy:
    case Outcome::LineLost: break;
    }
    return QString();
}
