#include "link/ports/DeviceFinder.h"

#include "core/AnsiText.h"
#include "core/EventWait.h"
#include "link/exchange/ReplyFramer.h"
#include "link/line/PortLine.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// One port's search: open with the next settings, send "v", collect the reply until the prompt, a
// silence or a full buffer, judge it; again with the following settings until an accepted reply.
class PortProbe : public QObject
{
public:
    // changed: told the settings of each attempt as it begins, and an empty text when the search ends.
    PortProbe(const QString &path, const QStringList &lineSettings, qint16 flowControl, int replyLimitMs,
              std::function<void(const QString &)> changed)
        : m_settings(lineSettings), m_flowControl(flowControl), m_replyLimitMs(replyLimitMs),
          m_changed(std::move(changed))
    {
        m_result.path = path;
        m_silence.setSingleShot(true);
        connect(&m_silence, &QTimer::timeout, this, &PortProbe::endAttempt);
        connect(&m_port, &Line::activity, this, &PortProbe::takeBytes);
    }

    void start()
    {
        if (m_result.path.isEmpty())
            return finish(ProbeResult::Outcome::Missing);
        nextAttempt();
    }

    bool isDone() const { return m_done; }
    // The search is called off: what was found so far stands, a port still silent counts as silent.
    void abandon()
    {
        if (m_done)
            return;
        m_silence.stop();
        if (m_best.outcome == ProbeResult::Outcome::Missing) {
            m_best = m_result;
            m_best.lineSettings = m_settings[m_attempt];
            m_best.outcome = ProbeResult::Outcome::NoAnswer;
        }
        finish(m_best.outcome);
    }
    const ProbeResult &result() const { return m_result; }

private:
    void nextAttempt()
    {
        const QString &settings = m_settings[m_attempt];
        m_changed(settings);
        m_reply.clear();
        if (!m_port.openPath(m_result.path, settings, m_flowControl)) {
            const Line::OpenFailure failure = m_port.openFailureKind();
            if (failure == Line::OpenFailure::Missing)
                return finish(ProbeResult::Outcome::Missing);
            // Settings that this port cannot take say nothing of the device: the next ones may do.
            if (m_attempt + 1 < m_settings.size() && failure == Line::OpenFailure::Unsupported) {
                ++m_attempt;
                return nextAttempt();
            }
            if (m_best.outcome == ProbeResult::Outcome::Missing) {
                m_result.reason =
                    failure != Line::OpenFailure::InvalidSettings ? m_port.openFailure() : QStringLiteral("refused");
                return finish(ProbeResult::Outcome::Unopenable);
            }
            return finish(m_best.outcome);
        }
        // The command's two bytes go out on the line before the device can start its reply.
        m_port.queue(QByteArrayLiteral("v\r"));
        m_silence.start(m_replyLimitMs + m_port.wireTimeMs(2));
    }

    // Called on every sign of the port (bytes in, bytes out, an error): only bytes in count.
    void takeBytes()
    {
        if (m_done || !m_silence.isActive())
            return;
        if (m_reply.takeFrom(m_port) == 0)
            return;
        if (m_reply.done())
            return endAttempt();
        // A reply comes byte after byte; a pause much longer than a byte's time ends it.
        m_silence.start(std::max(200, 20 * m_port.wireTimeMs(1)));
    }

    void endAttempt()
    {
        m_silence.stop();
        ProbeResult attempt = m_result;
        attempt.lineSettings = m_settings[m_attempt];
        attempt.reply = m_reply.bytes();
        if (DeviceFinder::versionsInReply(attempt.reply, attempt.hardware, attempt.firmware)) {
            m_best = attempt;
            return finish(ProbeResult::Outcome::Answered);
        }
        // Of the failed attempts the one that brought something back says most.
        if (!attempt.reply.isEmpty() && m_best.outcome != ProbeResult::Outcome::BadReply) {
            m_best = attempt;
            m_best.outcome = ProbeResult::Outcome::BadReply;
        } else if (m_best.outcome == ProbeResult::Outcome::Missing) {
            m_best = attempt;
            m_best.outcome = ProbeResult::Outcome::NoAnswer;
        }
        // A raw network line carries no settings: another rate would only ask the same again.
        if (m_port.carriesSettings() && ++m_attempt < m_settings.size())
            return nextAttempt();
        finish(m_best.outcome);
    }

    void finish(ProbeResult::Outcome outcome)
    {
        if (outcome == ProbeResult::Outcome::Answered || outcome == ProbeResult::Outcome::BadReply
            || outcome == ProbeResult::Outcome::NoAnswer) {
            m_result = m_best;
        }
        m_result.outcome = outcome;
        m_port.close();
        m_done = true;
        m_changed(QString());
    }

    PortLine m_port;
    QStringList m_settings;
    qint16 m_flowControl;
    int m_replyLimitMs;
    std::function<void(const QString &)> m_changed;
    int m_attempt = 0;
    QTimer m_silence;
    ReplyFramer m_reply;
    ProbeResult m_result;
    ProbeResult m_best; // outcome Missing until an attempt has been judged
    bool m_done = false;
};

} // namespace

DeviceFinder::DeviceFinder(int replyLimitMs, QObject *parent) : QObject(parent), m_replyLimitMs(replyLimitMs)
{
}

QList<ProbeResult> DeviceFinder::probe(const QStringList &paths, const QStringList &lineSettings, qint16 flowControl)
{
    QList<ProbeResult> results;
    if (lineSettings.isEmpty())
        return results;
    std::vector<std::unique_ptr<PortProbe>> probes;
    int done = 0;
    QString latest;
    const auto changed = [&](const QString &settings) {
        if (settings.isEmpty())
            ++done;
        else
            latest = settings;
        if (m_progress)
            m_progress(done, int(paths.size()), latest);
    };
    for (const QString &path : paths)
        probes.push_back(std::make_unique<PortProbe>(path, lineSettings, flowControl, m_replyLimitMs, changed));
    for (const auto &probe : probes)
        probe->start();
    m_cancelled = false;
    sleepUntil([&] {
        return m_cancelled
               || std::all_of(probes.begin(), probes.end(), [](const auto &probe) { return probe->isDone(); });
    });
    for (const auto &probe : probes)
        probe->abandon();
    for (const auto &probe : probes)
        results.append(probe->result());
    return results;
}

QStringList DeviceFinder::fastestFirst(QStringList rates, const QString &lineSettings)
{
    std::sort(rates.begin(), rates.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    const QString rest = lineSettings.mid(lineSettings.indexOf(QLatin1Char(',')));
    QStringList tries;
    for (const QString &rate : rates)
        tries.append(rate + rest);
    return tries;
}

bool DeviceFinder::versionsInReply(const QByteArray &reply, QString &hardware, QString &firmware)
{
    if (!reply.startsWith(char(ReplyFramer::AcceptedMark)) || !reply.endsWith(char(ReplyFramer::Prompt)))
        return false;
    // The fields follow the mark, each ended by a blank; what stands before the prompt (a line end,
    // say) is no version.
    const QString text = AnsiText::decode(QByteArrayView(reply).sliced(1, reply.size() - 2));
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 2)
        return false;
    for (const QString &field : fields.mid(0, 2)) {
        for (const QChar c : field) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return false;
        }
    }
    hardware = fields[0];
    firmware = fields[1];
    return true;
}
