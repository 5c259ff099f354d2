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

    // Readable when a program has closed the slave side (-1 when the system cannot tell). Call
    // clientClosed() then: it takes the event and undoes what a client may have left behind.
    int closeWatchFd() const { return m_closeWatch; }
    void clientClosed();

private:
    int m_master = -1;
    int m_slave = -1;
    int m_closeWatch = -1;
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
