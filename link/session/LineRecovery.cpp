#include "link/session/LineRecovery.h"

#include "link/exchange/CommandExchange.h"
#include "link/line/PortLine.h"

#include <QFileInfo>
#include <QScopedValueRollback>

LineRecovery::LineRecovery(PortLine &port, const CommandExchange &exchange, QObject *parent)
    : QObject(parent), m_port(port), m_exchange(exchange)
{
    m_poll.setInterval(PollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &LineRecovery::lookNow);
}

namespace {

// What stands at a place now. A network line is known by its address alone and always counts as there:
// only a connection tells whether the server is back.
std::optional<AdapterIdentity> identityAt(const QString &place)
{
    if (!PortLine::isNetworkName(place) && !QFileInfo::exists(place))
        return std::nullopt;
    return AdapterIdentity::of(place);
}

} // namespace

void LineRecovery::remember(const PcSerialChoice &choice)
{
    m_choice = choice;
    m_adapter = AdapterIdentity::of(m_port.path());
}

void LineRecovery::startWaiting()
{
    if (!m_adapter)
        return;
    m_otherReported.clear();
    m_poll.start();
}

void LineRecovery::stopWaiting()
{
    m_poll.stop();
}

LineRecovery::Finding LineRecovery::judge(const AdapterIdentity &remembered, const std::optional<AdapterIdentity> &now)
{
    if (!now)
        return Finding::Absent;
    return now->sameAdapterAs(remembered) ? Finding::Same : Finding::Other;
}

QStringList LineRecovery::placesToLook() const
{
    // A stable name proves the adapter only with its serial number; without one, the adapter is known
    // by the path it was opened by and nothing else.
    const bool bySerialNumber = m_adapter->isUsb() && !m_adapter->serialNumber.isEmpty();
    if (bySerialNumber && !m_adapter->stableName.isEmpty() && m_adapter->stableName != m_adapter->path)
        return {m_adapter->stableName, m_adapter->path};
    return {m_adapter->path};
}

void LineRecovery::lookNow()
{
    // Never in the middle of a sequence of exchanges: it ends on the loss, and the next look comes soon.
    // Nor in the middle of a look: connecting to a device server waits with events processed, and a
    // device event meanwhile must not break that connection off to start another.
    if (!isWaiting() || m_port.isOpen() || m_exchange.sequenceRunning() || m_looking)
        return;
    const QScopedValueRollback looking(m_looking, true);
    std::optional<AdapterIdentity> other;
    for (const QString &place : placesToLook()) {
        const std::optional<AdapterIdentity> now = identityAt(place);
        switch (judge(*m_adapter, now)) {
        case Finding::Absent: break;
        case Finding::Other: other = now; break;
        case Finding::Same:
            // Present but not yet to be opened (still being set up, or held by another program): the
            // next look tries again.
            if (!m_port.openPortAt(m_choice.port, place, m_choice.lineSettings(), m_choice.handshake))
                return;
            stopWaiting();
            emit reconnected();
            return;
        }
    }
    if (other && other->describe() != m_otherReported) {
        m_otherReported = other->describe();
        emit otherAdapterFound(*other);
    } else if (!other && !m_otherReported.isEmpty()) {
        m_otherReported.clear();
        emit otherAdapterGone();
    }
}
