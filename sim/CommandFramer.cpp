/*
 * Splits incoming bytes into frames at each CR; an unfinished command, or its overflow, is kept
 * for the next feed() call.
 */
#include "sim/CommandFramer.h"

std::vector<CommandFramer::Frame> CommandFramer::feed(QByteArrayView bytes)
{
    std::vector<Frame> frames;
    for (const char byte : bytes) {
        if (byte == '\n')
            continue;
        if (byte == '\r') {
            frames.push_back(m_overflow ? Frame{{}, true} : Frame{m_pending, false});
            m_pending.clear();
            m_overflow = false;
            continue;
        }
        if (m_overflow)
            continue; // the rest of an overlong command is thrown away up to its CR
        // With 99 bytes pending, 99 + 1 reaches 100, so one more command byte overflows.
        if (m_pending.size() + 1 >= MaxCommandBytes) {
            m_overflow = true;
            m_pending.clear();
            continue;
        }
        m_pending.append(byte);
    }
    return frames;
}
