#include "link/SequenceGuard.h"

#include "core/KorvaContext.h"
#include "link/CommandExchange.h"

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
