#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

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

    qint16 portNumber = 0;
    QString path;         // what the port layer opens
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

    // Probes the ports with each of the settings texts (as SerialPort::OpenPort takes them), waiting in
    // an event loop, not busily. The results stand in the order of the ports given.
    QList<ProbeResult> probe(const QList<qint16> &portNumbers, const QStringList &lineSettings, qint16 flowControl);

    // Reads a reply to "v": "1 HARDWARE FIRMWARE >". False unless both versions are there and printable.
    static bool ReadVersions(const QByteArray &reply, QString &hardware, QString &firmware);

private:
    int m_replyLimitMs;
};
