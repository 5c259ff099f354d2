#include "link/log/TrafficLogText.h"

#include "core/FileAccess.h"
#include "core/TextTable.h"
#include "link/line/Line.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The data without the log's own CR LF, which ends every entry and is not part of the bytes.
QString bytesOf(const QString &data)
{
    return data.endsWith(QLatin1String("\r\n")) ? data.chopped(2) : data;
}

} // namespace

QString trafficLogLine(const QString &prefix, const QString &data)
{
    return prefix + trafficLogData(bytesOf(data)) + QLatin1Char('\n');
}

QString trafficLogData(QString bytes)
{
    bytes.replace(QLatin1Char('\r'), QLatin1String("<CR>"));
    bytes.replace(QLatin1Char('\n'), QLatin1String("<LF>"));
    return bytes;
}

namespace {

QString directionName(TrafficEntry::Direction direction)
{
    switch (direction) {
    case TrafficEntry::Direction::Sent: return QStringLiteral("sent");
    case TrafficEntry::Direction::Received: return QStringLiteral("received");
    case TrafficEntry::Direction::Note: return QStringLiteral("note");
    }
    return QString();
}

} // namespace

QString timedTrafficLogLine(const TrafficEntry &entry)
{
    // The round trip has a column of its own before the prefix: after the data it could be taken for
    // bytes of the reply.
    const QString roundTrip =
        entry.roundTripMs ? millisecondsText(*entry.roundTripMs) + QStringLiteral(" ms") : QString();
    return QStringLiteral("%1  %2  ").arg(rfc3339(entry.time)).arg(roundTrip, 12)
           + trafficLogLine(entry.prefix(), entry.data);
}

QString jsonTrafficLogLine(const TrafficEntry &entry, const QString &port, const QString &path)
{
    QJsonObject object{
        {QStringLiteral("ts"), rfc3339(entry.time)},
        {QStringLiteral("port"), port},
        {QStringLiteral("path"), path},
        {QStringLiteral("dir"), directionName(entry.direction)},
        {QStringLiteral("data"), bytesOf(entry.data)},
    };
    if (entry.roundTripMs)
        object.insert(QStringLiteral("rtt_ms"), toThousandths(*entry.roundTripMs));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

QString rfc3339(const QDateTime &time)
{
    // In local time with its offset: a local time prints without it, fixed to it prints with it.
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString millisecondsText(double ms)
{
    return QString::number(ms, 'f', 3);
}

double toThousandths(double value)
{
    return std::round(value * 1000) / 1000;
}

QString trafficLogHeader(const QString &lineDescription)
{
    if (lineDescription.isEmpty())
        return QStringLiteral("# %1\n").arg(AppTitle);
    return QStringLiteral("# %1, %2\n").arg(AppTitle, lineDescription);
}

QString describeLine(const Line &line, const QString &name)
{
    if (!line.isOpen())
        return QStringLiteral("no port open");
    const LineSettings settings = line.settingsInUse();
    return QStringLiteral("%1 (%2), %3, %4").arg(name, line.address(), settings.text(), settings.flowName());
}

bool saveTrafficLogText(const QString &path, const QString &text, QString &error)
{
    return FileAccess::writeWhole(path, textFileBytes(text), &error);
}
