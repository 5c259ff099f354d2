/*
 * Collects reply bytes in m_bytes, from a line or from a buffer, until done() holds.
 */
#include "link/exchange/ReplyFramer.h"

#include "link/line/Line.h"

qint64 ReplyFramer::takeFrom(Line &line)
{
    if (done())
        return 0;
    const qsizetype before = m_bytes.size();
    m_bytes.resize(m_limit);
    const qint64 taken = line.takeUntil(reinterpret_cast<quint8 *>(m_bytes.data()) + before, m_limit - before, Prompt);
    // Cuts the buffer back to what arrived; a negative result counts as nothing taken.
    m_bytes.resize(before + qMax<qint64>(taken, 0));
    return qMax<qint64>(taken, 0);
}

qint64 ReplyFramer::take(QByteArrayView bytes)
{
    if (done())
        return 0;
    qsizetype count = qMin<qsizetype>(bytes.size(), m_limit - m_bytes.size());
    const qsizetype prompt = bytes.first(count).indexOf(char(Prompt));
    // The prompt is kept: "1 5>1" gives index 3, so 4 bytes are taken.
    if (prompt >= 0)
        count = prompt + 1;
    m_bytes.append(bytes.first(count));
    return count;
}
