#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <optional>

inline const QString SentPrefix = QStringLiteral("PC -> KORVA :  ");
inline const QString ReceivedPrefix = QStringLiteral("KORVA -> PC :  ");

// One entry of the traffic log: the command that the PC sent, the reply that the device gave, or a
// note of the program's own about the line.
struct TrafficEntry
{
    enum class Direction { Sent, Received, Note };

    Direction direction = Direction::Sent;
    // The bytes as text, one character a byte, followed by the log's own CR LF.
    QString data;
    // When the command was handed to the port, or when the reply ended (its last byte, or the
    // silence that ended it), to the millisecond; in UTC (see trafficTime()).
    QDateTime time;
    // Replies that brought at least one byte: from the command handed to the port to the reply's
    // last byte, in milliseconds.
    std::optional<double> roundTripMs;

    const QString &prefix() const
    {
        static const QString none;
        return direction == Direction::Sent ? SentPrefix : direction == Direction::Received ? ReceivedPrefix : none;
    }
};

// Where the traffic log's entries go: the main window's log view, standard error or a file for the
// command-line tool.
class TrafficLog
{
public:
    virtual ~TrafficLog() = default;
    virtual void appendEntry(const TrafficEntry &entry) = 0;
};

// The time of an entry, in UTC. The wall clock is read once and then moved on by the monotonic clock,
// so that the times of a run never go backwards when the system's clock is set back. Entries keep
// UTC, which costs nothing to move on, and show local time: the time zone is looked up (a file and a
// lock shared by every thread) only for an entry that is shown or written.
inline QDateTime trafficTime()
{
    struct Base
    {
        QDateTime start = QDateTime::currentDateTimeUtc();
        QElapsedTimer clock;
        Base() { clock.start(); }
    };
    static const Base base;
    return base.start.addMSecs(base.clock.elapsed());
}

// How an entry's data reads on a screen: each line end of the device (CR LF, a lone CR or a lone LF)
// becomes one line break.
inline QString withLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
