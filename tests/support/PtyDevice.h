#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// A device played by a test on the master side of a pseudo-terminal; the program opens the slave side
// as one of its COM ports. The test and the program share one thread, so the device works only from
// the event loop: it reads what the program writes when the master becomes readable, and sends its
// scripted bytes from a timer, while the program waits for them in its own nested event loop.
class PtyDevice : public QObject
{
    Q_OBJECT

public:
    PtyDevice();
    ~PtyDevice() override;

    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Makes Com n of the program name this terminal (KORVA_COM<n>).
    void mapToPort(int portNumber) const;

    // Queues the answer to the next command that is not answered yet (a command ends at its CR):
    // delayMs after the CR the first byte goes out, then the others gapMs apart. Commands beyond the
    // queued answers get no answer at all.
    void queueReply(const QByteArray &bytes, int delayMs = 0, int gapMs = 0);
    // Sends bytes without waiting for a command: the first delayMs after the bytes already on their
    // way (or after now), the others gapMs apart.
    void send(const QByteArray &bytes, int delayMs = 0, int gapMs = 0);

    // Everything the program has written, and the commands it held (without their CR).
    QByteArray received() const { return m_received; }
    QList<QByteArray> commands() const { return m_commands; }
    // Forgets what the program has written so far, so that a case sees only the commands of its own.
    void forgetReceived()
    {
        m_received.clear();
        m_commands.clear();
    }
    // True while scripted bytes are still to go out.
    bool sending() const { return !m_outgoing.isEmpty(); }
    // Runs the event loop until every scripted byte has gone out; false if that takes over limitMs.
    bool waitUntilSent(int limitMs);

    // The device goes away: the master side is closed and the program's reads fail.
    void hangUp();

signals:
    void commandReceived(const QByteArray &command);
    void allSent();

private:
    struct OutgoingByte
    {
        char byte;
        int delayMs; // wait before this byte, after the one before it
    };

    void enqueue(const QByteArray &bytes, int delayMs, int gapMs);
    void readFromProgram();
    void sendDueBytes();

    int m_master = -1;
    int m_slaveKeeper = -1; // keeps the slave open, so the master never sees a hang-up between opens
    QString m_slavePath;
    QSocketNotifier *m_readNotifier = nullptr;
    QTimer m_pacer;
    QQueue<OutgoingByte> m_outgoing;
    struct Reply
    {
        QByteArray bytes;
        int delayMs;
        int gapMs;
    };
    QQueue<Reply> m_replies;
    QByteArray m_received;
    QByteArray m_command;
    QList<QByteArray> m_commands;
};
