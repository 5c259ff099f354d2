#include "link/TrafficLogText.h"

#include <QFileInfo>
#include <QSaveFile>

QString TrafficLogLine(const QString &prefix, const QString &data)
{
    QString bytes = data;
    // Every entry ends with the log's own CR LF; that one is the line end, not data.
    if (bytes.endsWith(QLatin1String("\r\n")))
        bytes.chop(2);
    bytes.replace(QLatin1Char('\r'), QLatin1String("<CR>"));
    bytes.replace(QLatin1Char('\n'), QLatin1String("<LF>"));
    return prefix + bytes + QLatin1Char('\n');
}

bool SaveTrafficLogText(const QString &path, const QString &text, QString &error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void TrafficLogRecord::appendEntry(const QString &prefix, const QString &data, const QColor &color)
{
    m_text += TrafficLogLine(prefix, data);
    if (m_next)
        m_next->appendEntry(prefix, data, color);
}
