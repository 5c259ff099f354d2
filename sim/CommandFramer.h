#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// Cuts the byte stream that arrives from the PC into commands, the way the board's receive buffer does:
// a command ends at CR, LF is dropped wherever it appears, and a command that does not fit the buffer
// is remembered as an overflow and answered only when its CR finally arrives.
class CommandFramer
{
public:
    // The board's receive buffer: 100 bytes, the CR included, so 99 bytes of command before the CR.
    static constexpr int MaxCommandBytes = 100;

    struct Frame
    {
        QByteArray command;    // the bytes before the CR, LF removed; empty after an overflow
        bool overflow = false; // more than MaxCommandBytes bytes, counting the CR
    };

    std::vector<Frame> feed(QByteArrayView bytes);

    // Bytes of a command still waiting for its CR.
    bool hasPartialCommand() const { return !m_pending.isEmpty() || m_overflow; }

private:
    QByteArray m_pending;
    bool m_overflow = false;
};
