#pragma once

#include <QString>

// A pseudo-terminal in raw mode: the board's side is the master, the PC's side is the slave, whose path
// a program opens as its serial port. The slave stays open here too, so that the line never hangs up
// while no program has it open and the master can be waited on at any time.
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool open(QString *error);

    int masterFd() const { return m_master; } // non-blocking
    const QString &slavePath() const { return m_slavePath; }
    // The baud rate that the PC's side is set to now (0 when it cannot be read).
    int pcBaud() const;
    // The PC side's line settings, as the log shows them: "9600 baud, parity O, stop bits 2, flow
    // RTS/CTS". A pseudo-terminal keeps every setting a program makes but the character size and the
    // parity switch, which it forces to 8 bits without parity; so odd parity shows, and even parity
    // looks like none ("parity N or E").
    QString pcLineSettings() const;

    // Programs coming to and going from the PC's side. clientWatchFd() is readable when one has opened
    // or closed it (-1 when the system cannot tell); takeClientEvents() then says what changed.
    // The line counts as held from a program's open until it is released after the last program has
    // closed it again (see releaseUnlessHeld()); without the watch it always counts as held.
    enum class ClientChange {
        None,
        Taken,      // a program opened the line while none held it
        Closed,     // a program closed the line; whether it was the last one is not known yet
        Released,   // the last program closed it: its exclusive claim, if it left one, is given back,
                    // and replies it never read are gone, as on a port that nobody has open
        HandedOver, // a program closed the line and one opened it after: what the board still owed or
                    // had sent unread was for the one that left (see dropUnreadReplies())
    };
    int clientWatchFd() const { return m_clientWatch; }
    ClientChange takeClientEvents();

    // After Closed. Whether that close was the last one can only be learnt by looking through every
    // process's open files, which costs milliseconds on a busy machine; the caller asks only where the
    // answer changes something. releaseUnlessHeld() looks, and releases the line when no other
    // program has it open (Released, else None). leftNothingBehind() is true when the line holds
    // nothing that a free line must not keep: no exclusive claim, and no byte waiting to be read on
    // either side. Such a line may go on counting as held: nothing is to be undone, and only a
    // program that holds the line can make the board send again.
    ClientChange releaseUnlessHeld();
    bool leftNothingBehind() const;
    bool isHeld() const { return m_held; }
    // The last open or close seen was a close (after HandedOver: the new program has closed again too).
    bool lastEventWasClose() const { return m_closedSinceOpen; }
    // Drops the bytes that reached the PC's side and were never read: replies to a program that left.
    void dropUnreadReplies();

private:
    bool heldByAnotherProcess() const;
    void release();

    int m_master = -1;
    int m_slave = -1;
    int m_clientWatch = -1;
    bool m_held = true;             // until the watch is in place
    bool m_closedSinceOpen = false; // a close was the last event seen while the line stayed held
    QString m_slavePath;
};

// A symbolic link to the slave side under a fixed name, for programs that want a stable port name.
// An existing symbolic link at that place is replaced; any other file there is left alone and the
// link refused. At destruction the link is removed, unless something else has replaced it meanwhile.
class PortLink
{
public:
    PortLink() = default;
    ~PortLink();
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;

    bool create(const QString &linkPath, const QString &target, QString *error);
    void remove();

private:
    QString m_linkPath;
    QString m_target;
};
