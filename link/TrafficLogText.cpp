#include "link/TrafficLogText.h"

#include "core/FileAccess.h"

QString trafficLogLine(const QString &prefix, const QString &data)
{
    QString bytes = data;
    // Every entry ends with the log's own CR LF; that one is the line end, not data.
    if (bytes.endsWith(QLatin1String("\r\n")))
        bytes.chop(2);
    bytes.replace(QLatin1Char('\r'), QLatin1String("<CR>"));
    bytes.replace(QLatin1Char('\n'), QLatin1String("<LF>"));
    return prefix + bytes + QLatin1Char('\n');
}

bool saveTrafficLogText(const QString &path, const QString &text, QString &error)
{
    QByteArray bytes = text.toUtf8();
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n"); // the system's own line ends
#endif
    return FileAccess::writeWhole(path, bytes, &error);
}

void TrafficLogRecord::appendEntry(const QString &prefix, const QString &data, const QColor &color)
{
    m_text += trafficLogLine(prefix, data);
    if (m_next)
        m_next->appendEntry(prefix, data, color);
}
