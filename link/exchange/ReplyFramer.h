#pragma once

#include <QByteArray>
#include <QtGlobal>

class Line;

// Cuts one reply out of what a line receives: a reply runs up to and including the prompt '>', and no
// reply is longer than its limit. Bytes after the prompt stay on the line for the next reader. The
// exchange, the device finder and korva-cli's look for stray bytes all frame replies this way.
class ReplyFramer
{
public:
    static constexpr quint8 Prompt = '>';
    static constexpr quint8 AcceptedMark = '1';
    static constexpr int MaxReplyBytes = 100; // bytes of a reply, prompt included

    explicit ReplyFramer(int limit = MaxReplyBytes) : m_limit(limit) {}

    // Takes, without waiting, what the line has received, up to the prompt or the limit. Returns how
    // many bytes were taken.
    qint64 takeFrom(Line &line);
    // The same on bytes already read.
    qint64 take(QByteArrayView bytes);

    bool endedWithPrompt() const { return !m_bytes.isEmpty() && quint8(m_bytes.back()) == Prompt; }
    bool full() const { return m_bytes.size() >= m_limit; }
    // The reply ended: its prompt came, or it filled its limit.
    bool done() const { return endedWithPrompt() || full(); }
    const QByteArray &bytes() const { return m_bytes; }
    void clear() { m_bytes.clear(); }

private:
    int m_limit;
    QByteArray m_bytes;
};
