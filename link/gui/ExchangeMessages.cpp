#include "link/gui/ExchangeMessages.h"

#include "core/KorvaContext.h"
#include "core/ProgramTexts.h"
#include "core/TextIds.h"
#include "link/session/LinkSession.h"

ExchangeMessages::ExchangeMessages(KorvaContext &context, LinkSession &session, QObject *parent)
    : QObject(parent), m_context(context), m_session(session)
{
    connect(&session.exchange(), &CommandExchange::exchangeEnded, this, &ExchangeMessages::onExchangeEnded);
    connect(&session, &LinkSession::lineLost, this, &ExchangeMessages::onLineLost);
}

QString ExchangeMessages::lineLostMessage() const
{
    const PortLine &port = m_session.port();
    // A port opened by its path has no Com number to name.
    if (port.portNumber() == PortLine::NoPortNumber)
        return m_context.textOrEmpty(TextId::LineLostOnPath).arg(port.path());
    return m_context.textOrEmpty(TextId::LineLost).arg(port.portNumber());
}

void ExchangeMessages::tellLostLine()
{
    m_lossToTell = false;
    m_context.showMessage(lineLostMessage(), MessageIcon::Error);
}

void ExchangeMessages::onLineLost(bool duringExchange)
{
    // A loss during an exchange is told when that exchange ends. One between exchanges, while the
    // session waits for the adapter, needs no box: the status line and the traffic log say it, and a
    // box would stay on screen after the line is back.
    if (duringExchange || m_session.state() == LinkSession::State::LostWaiting)
        return;
    m_lossToTell = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_lossToTell)
                tellLostLine();
        },
        Qt::QueuedConnection);
}

void ExchangeMessages::onExchangeEnded(const CommandExchange::Result &result)
{
    using Outcome = CommandExchange::Outcome;
    if (result.outcome == Outcome::LineLost)
        return tellLostLine();
    if (result.accepted() || result.purpose == CommandExchange::Purpose::ProgramQuestion)
        return;
    if (result.outcome == Outcome::CommandTooLong)
        m_context.showMessage(ProgramTexts::commandTooLong(m_context, result.command.size()), MessageIcon::Error);
    else
        m_context.showText(TextId::CommandFailed, MessageIcon::Error);
}
