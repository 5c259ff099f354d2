/*
 * Gives each byte its own due time in one queue kept in time order, from which the caller takes
 * what is due and consumes it once written.
 */
#include "sim/ReplyScheduler.h"

#include <algorithm>

ReplyScheduler::ReplyScheduler(std::chrono::nanoseconds delayBeforeReply, std::chrono::nanoseconds byteSpacing)
    : m_delay(delayBeforeReply), m_spacing(byteSpacing)
{
}

void ReplyScheduler::schedule(const QByteArray &bytes, Clock::time_point receivedAt)
{
    if (bytes.isEmpty())
        return;
    Clock::time_point due = receivedAt + m_delay;
    // With a 5 ms delay and 1 ms spacing, three bytes for a command at 0 go at 5, 6 and 7; one
    // received at 1 then starts at 8, not 6.
    if (m_lastDue)
        due = std::max(due, *m_lastDue + m_spacing);
    for (const char byte : bytes) {
        m_queue.push_back({byte, due});
        m_lastDue = due;
        due += m_spacing;
    }
}

std::optional<ReplyScheduler::Clock::time_point> ReplyScheduler::nextDue() const
{
    if (m_queue.empty())
        return std::nullopt;
    return m_queue.front().due;
}

QByteArray ReplyScheduler::due(Clock::time_point now) const
{
    QByteArray bytes;
    for (const ScheduledByte &scheduled : m_queue) {
        if (scheduled.due > now)
            break;
        bytes += scheduled.byte;
    }
    return bytes;
}

void ReplyScheduler::consume(qsizetype count)
{
    const auto n = std::min<std::size_t>(std::size_t(count), m_queue.size());
    m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(n));
}
