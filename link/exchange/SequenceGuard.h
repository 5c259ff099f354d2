#pragma once

class CommandExchange;
class KorvaContext;

// The one guard around a sequence of device exchanges (a button's exchanges, the exchange of a window's
// load). While an exchange waits for reply bytes the event loop delivers every user-interface event, so
// a click may arrive in the middle of a sequence; a second sequence started then would overwrite the
// exchange of the first. The guard refuses to start while a sequence or a lone exchange runs; otherwise
// it marks Busy from its construction until it goes out of scope, whatever way the sequence ends.
// docs/reentrancy.md has the whole rule.
//
//     const SequenceGuard sequence(m_exchange);
//     if (!sequence)
//         return;
class SequenceGuard
{
public:
    explicit SequenceGuard(CommandExchange &exchange);
    ~SequenceGuard();
    SequenceGuard(const SequenceGuard &) = delete;
    SequenceGuard &operator=(const SequenceGuard &) = delete;

    // True when this sequence may run: nothing ran when the guard was taken, and Busy is now set.
    explicit operator bool() const { return m_started; }

private:
    KorvaContext &m_context;
    bool m_started;
};
