#pragma once

#include "link/line/LineSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Anything that carries bytes between the PC and a device: a serial port of the PC, or a network line to
// a device server. The exchange, the device finder and the link session know a line only through this
// interface; how a kind of line opens, writes and notices its loss stands in its own class.
class Line : public QObject
{
    Q_OBJECT

public:
    // Why the last open failed, in terms any kind of line can give.
    enum class OpenFailure {
        None,
        InvalidSettings, // the address or the settings cannot be used at all
        Missing,         // nothing at that address
        Denied,          // the system refuses access
        InUse,           // another program holds it
        Unsupported,     // this line cannot take these settings
        Other,
    };

    enum class SendResult {
        Sent, // the line has taken every byte
        Held, // flow control kept the line past the sending bound; what was queued has been dropped
        Lost, // the line is gone (device removed, connection dropped); it has been closed
    };

    // Extra time, beyond the wire time of a command, that flow control may hold the line while the
    // command is sent.
    static constexpr int HoldLimitMs = 2000;

    explicit Line(QObject *parent = nullptr) : QObject(parent) {}

    // Closes the line if open and opens it at address with these settings, the input drained. On failure
    // openFailureKind() and openFailure() tell why.
    virtual bool open(const QString &address, const LineSettings &settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The address of the last opening (a device path, a network address), as given.
    QString address() const { return m_address; }
    // True when the line was closed because it went away; cleared by the next opening.
    bool lineWasLost() const { return m_lost; }
    OpenFailure openFailureKind() const { return m_openFailure; }
    // What the system said of the failed opening.
    QString openFailure() const { return m_openFailureText; }
    // The settings that the line holds now (for a serial port, as the system reports them back).
    virtual LineSettings settingsInUse() const = 0;
    // Whether the line settings asked for at opening reach the device's line. A raw network line
    // carries bytes only: its settings are those made at the device server.
    virtual bool carriesSettings() const { return true; }
    // The errors that the far end of the line reported since the last call ("framing errors, parity
    // errors"), and clears them; "" when none or when the line cannot tell. A device server reports
    // them for its serial port; a serial port of the PC tells nothing of the kind here.
    virtual QString takeLineErrors() { return QString(); }
    // What the last opening took without being able to check it, for the traffic log; "" when nothing.
    virtual QString openingNote() const { return QString(); }
    // Time that n characters take on the line with the settings in use, in milliseconds, rounded up.
    int wireTimeMs(qint64 characters) const { return settingsInUse().wireTimeMs(characters); }

    // Hands the bytes to the line in one write, waiting (with events processed) while flow control holds
    // it, up to the wire time of the bytes plus HoldLimitMs. The bytes may still be on their way on
    // return: msUntilSent() tells how long they take to leave.
    virtual SendResult send(const QByteArray &bytes) = 0;
    // Hands a short request to the line and returns at once; nothing tells when it has left. For a
    // search that waits on many lines at a time.
    virtual bool queue(const QByteArray &bytes) = 0;
    // Milliseconds until the last bytes sent have left the PC; 0 once they are out.
    virtual int msUntilSent() const = 0;
    // True when the bytes of the last send have not left within its sending bound.
    virtual bool sendBoundPassed() const = 0;
    // Drops whatever is queued for sending.
    virtual void dropOutput() = 0;

    // Bytes received and not yet read.
    virtual qint64 bytesAvailable() const = 0;
    // Moves received bytes into `into`, at most `room`, stopping after the first `stop` byte; returns how
    // many were moved. Bytes after the stop byte stay for the next reader.
    virtual qint64 takeUntil(quint8 *into, qint64 room, quint8 stop) = 0;
    // Takes every received byte.
    virtual QByteArray readAll() = 0;
    // Takes in, without waiting, what has arrived and has not yet been read.
    virtual void collectPending() = 0;
    // Discards every received byte waiting.
    virtual void FlushInput() = 0;

signals:
    // Bytes to read, output moved on, or the line stopped being usable: waiters re-check their condition.
    void activity();
    // The line went away while open. It is already closed; emitted once for each loss.
    void lineLost();

protected:
    // For the kinds of line: the start of an opening, its failure, and a loss.
    void beginOpening(const QString &address)
    {
        m_address = address;
        m_lost = false;
        m_openFailure = OpenFailure::None;
        m_openFailureText.clear();
    }
    bool failOpening(OpenFailure failure, const QString &text)
    {
        m_openFailure = failure;
        m_openFailureText = text;
        return false;
    }
    void markLost() { m_lost = true; }

private:
    QString m_address;
    bool m_lost = false;
    OpenFailure m_openFailure = OpenFailure::None;
    QString m_openFailureText;
};
