#pragma once

#include "sim/CommandFramer.h"
#include "sim/PseudoTerminal.h"
#include "sim/ReplyScheduler.h"
#include "sim/SimResponder.h"

#include <QString>

#include <optional>

// The board's I/O loop on the master side of the pseudo-terminal: it waits with poll() for received
// bytes, for the next reply byte to fall due or for the stop signal, and never spins.
class SimServer
{
public:
    SimServer(PseudoTerminal &terminal, SimResponder &responder, const FaultOptions &faults);

    // Runs until stopFd becomes readable (the signal handler writes to it). False, with error set,
    // when the line fails.
    bool run(int stopFd, QString *error);

    // Reply bytes queued for the PC beyond which no more commands are taken: ten full replies.
    static constexpr qsizetype MaxQueuedBytes = 1000;

private:
    bool receive(QString *error);
    bool sendDue(QString *error);
    // Takes the programs' opens and closes of the line, and starts afresh when a program takes it.
    void followClients();
    // A reply queued to go out, or a command half received.
    bool boardIsBusy() const;
    // Decides on a close once what was on its way through the line has landed.
    void settleClose();
    void noteChange(PseudoTerminal::ClientChange change);
    // After a hand-over: the replies queued or unread, and a command half received, were the leaving
    // program's.
    void dropWhatTheLeavingProgramWasOwed();

    PseudoTerminal &m_terminal;
    int m_line;
    SimResponder &m_responder;
    CommandFramer m_framer;
    ReplyScheduler m_scheduler;
    int m_lineBaud;
    bool m_waitingForRoom = false; // the slave's input buffer is full: wait until it drains
    ReplyScheduler::Clock::time_point m_lastSent{};
    // A close that left the board idle, decided on at this time.
    std::optional<ReplyScheduler::Clock::time_point> m_closeToSettle;
};
