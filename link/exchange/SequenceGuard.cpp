#include "link/exchange/SequenceGuard.h"

#include "core/KorvaContext.h"
#include "link/exchange/CommandExchange.h"

SequenceGuard::SequenceGuard(CommandExchange &exchange)
    : m_context(exchange.context()), m_started(!exchange.sequenceRunning())
{
    if (m_started)
        m_context.setBusy(true);
}

SequenceGuard::~SequenceGuard()
{
    // Clearing Busy carries out a close that was requested meanwhile (KorvaContext::becameIdle).
    if (m_started)
        m_context.setBusy(false);
}
