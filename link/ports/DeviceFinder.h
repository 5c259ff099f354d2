#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What one port said to "v".
struct ProbeResult
{
    enum class Outcome {
        Answered,   // an accepted reply: the device's versions are known
        BadReply,   // something came back, but no accepted reply with two versions (a refusal, noise)
        NoAnswer,   // the port opened, nothing came back
        Unopenable, // the port exists but could not be opened
        Missing,    // no such device on this system
    };

    QString path; // the device probed
    Outcome outcome = Outcome::Missing;
    QString reason;       // Unopenable: why, as the port layer says it
    QString lineSettings; // the settings of the reply reported ("115200,N,8,1")
    QByteArray reply;     // the bytes of that reply
    QString hardware;
    QString firmware;
};

// Finds devices: sends "v" to several ports at once and reads the replies as they come, so that the whole
// search takes as long as the slowest port, not as long as all of them. Each port is opened through the
// program's own port layer, on a port object of its own; the settings to try are tried in order on each
// port until one brings an accepted reply. The program's own port is not touched.
class DeviceFinder : public QObject
{
    Q_OBJECT

public:
    // A device answers "v" at once; a port silent for a second has none.
    static constexpr int DefaultReplyLimitMs = 1000;

    // replyLimitMs: how long a port may stay silent after "v" before the next settings are tried.
    explicit DeviceFinder(int replyLimitMs = DefaultReplyLimitMs, QObject *parent = nullptr);

    // Probes the devices at the paths with each of the settings texts (as SerialPort::openPath takes
    // them), waiting in an event loop, not busily. The results stand in the order of the paths given; an
    // empty path is a device that is missing.
    QList<ProbeResult> probe(const QStringList &paths, const QStringList &lineSettings, qint16 flowControl);

    // Called while probe() works, each time a port begins an attempt or ends: the ports done of all,
    // and the settings of the latest attempt begun.
    using ProgressHandler = std::function<void(int done, int total, const QString &settings)>;
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }
    // Ends a probe() under way (from its progress handler or an event it serves): the ports still
    // being tried are closed and count as silent. wasCancelled() tells afterwards.
    void cancel() { m_cancelled = true; }
    bool wasCancelled() const { return m_cancelled; }
    // The settings texts that try each baud rate in turn, fastest first, with the parity, data bits and
    // stop bits of lineSettings ("19200,N,8,1").
    static QStringList fastestFirst(QStringList rates, const QString &lineSettings);

    // Judges a whole reply to "v" as a search must: "1 HARDWARE FIRMWARE >", both versions there and
    // printable. False for anything else.
    static bool versionsInReply(const QByteArray &reply, QString &hardware, QString &firmware);

private:
    int m_replyLimitMs;
    ProgressHandler m_progress;
    bool m_cancelled = false;
};
