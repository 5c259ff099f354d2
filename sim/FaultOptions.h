#pragma once

#include <QByteArray>

#include <chrono>

// The ways in which the simulated board can be told to misbehave. All off by default: a healthy board.
struct FaultOptions
{
    std::chrono::milliseconds delayBeforeReply{0}; // before the first byte sent for a command
    std::chrono::milliseconds gapBetweenBytes{0};  // between two bytes sent
    int paceBaud = 0;                              // > 0: each byte takes 10 bit times at this rate
    bool silent = false;                           // commands are taken in and dropped; nothing is ever answered
    QByteArray refusedLetters;                     // commands beginning with one of these get "0 >", and do nothing
    QByteArray lostReplyLetters;                   // commands beginning with one of these are carried out, unanswered
    bool clockKeepsItsTime = false;                // "T" is answered "1 >" and the clock left as it was
    int cutAfterBytes = -1;                        // >= 0: at most this many bytes are sent for a command
    char wrongFirstByte = 0;                       // non-zero: replaces the result mark of every reply
    int noPromptBytes = -1;                        // > 0: every reply becomes this many bytes with no prompt
    bool lineEndBeforePrompt = false;              // CR LF before the prompt
    bool echo = false;                             // the command and its CR are sent back before the reply
    int lineBaud = 0; // > 0: bytes that arrive while the PC's side runs at another rate are noise

    // Time between the starts of two bytes sent back to back.
    std::chrono::nanoseconds byteSpacing() const;
};

// Turns the board's reply into the bytes that the faults let through for one command.
QByteArray shapeReply(const FaultOptions &faults, const QByteArray &command, const QByteArray &reply);
