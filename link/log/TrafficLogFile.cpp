#include "link/log/TrafficLogFile.h"

#include "core/FileAccess.h"
#include "link/log/TrafficLogText.h"

TrafficLogFile::TrafficLogFile(const QString &path, Format format, TrafficLog *next)
    : m_path(path), m_format(format), m_next(next), m_file(path)
{
}

bool TrafficLogFile::open(QString &error)
{
    error = FileAccess::notAFile(m_path);
    if (!error.isEmpty())
        return false;
    // Each write of ours is one write of the system's, made at once; a link in the file's place is
    // refused rather than followed, as an append would otherwise grow whatever file it names.
    m_file.setFileName(m_path); // a file opened by its handle forgets its name once closed
    if (!FileAccess::openForAppend(m_file, &error))
        return false;
    m_error.clear();
    return true;
}

void TrafficLogFile::setPort(const QString &name, const QString &path)
{
    m_port = name;
    m_portPath = path;
}

void TrafficLogFile::appendEntry(const TrafficEntry &entry)
{
    switch (m_format) {
    case Format::Text: writeLine(trafficLogLine(entry.prefix(), entry.data)); break;
    case Format::TimedText: writeLine(timedTrafficLogLine(entry)); break;
    case Format::JsonLines: writeLine(jsonTrafficLogLine(entry, m_port, m_portPath)); break;
    }
    if (m_next)
        m_next->appendEntry(entry);
}

bool TrafficLogFile::writeLine(const QString &line)
{
    if (failed() || !m_file.isOpen())
        return false;
    // JSON Lines end each line with LF alone on every system.
    const QByteArray bytes = m_format == Format::JsonLines ? line.toUtf8() : textFileBytes(line);
    if (m_file.write(bytes) == bytes.size())
        return true;
    m_error = m_file.errorString();
    return false;
}
