#pragma once

#include <QByteArray>

#include <chrono>
#include <deque>
#include <optional>

// Holds the bytes waiting to go out, each with the moment it is due, so that delays, gaps and pacing
// are kept without ever sleeping: the I/O loop asks when the next byte is due and waits on the line
// until then.
class ReplyScheduler
{
public:
    using Clock = std::chrono::steady_clock;

    ReplyScheduler(std::chrono::nanoseconds delayBeforeReply, std::chrono::nanoseconds byteSpacing);

    // Queues the bytes for a command received at receivedAt. They follow any bytes still queued:
    // a reply never overtakes the one before it.
    void schedule(const QByteArray &bytes, Clock::time_point receivedAt);

    std::optional<Clock::time_point> nextDue() const;
    // The queued bytes that are due at now, in order; they stay queued until consumed.
    QByteArray due(Clock::time_point now) const;
    // Removes the first count bytes, once they have been written.
    void consume(qsizetype count);
    // Drops every byte still queued: the program they were for has gone.
    void clear() { m_queue.clear(); }

    bool isEmpty() const { return m_queue.empty(); }
    qsizetype size() const { return qsizetype(m_queue.size()); }

private:
    struct ScheduledByte
    {
        char byte;
        Clock::time_point due;
    };

    std::chrono::nanoseconds m_delay;
    std::chrono::nanoseconds m_spacing;
    std::deque<ScheduledByte> m_queue;
    std::optional<Clock::time_point> m_lastDue; // of the last byte ever queued
};
