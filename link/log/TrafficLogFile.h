#pragma once

#include "link/log/TrafficLog.h"

#include <QFile>
#include <QString>

// The traffic log appended to a file as it happens. Each line goes to the system in one write on a file
// opened for appending, so that a line is in the file the moment its entry is made (a run that is
// killed loses nothing it has logged), and lines of several writers of one file, threads or processes,
// never mix within a line: the system puts each such write whole at the file's end.
class TrafficLogFile : public TrafficLog
{
public:
    enum class Format {
        Text,      // trafficLogLine, as --log-file has always written it
        TimedText, // timedTrafficLogLine
        JsonLines, // jsonTrafficLogLine
    };

    // Every entry is passed on to next, if any, whatever happens to the file.
    TrafficLogFile(const QString &path, Format format, TrafficLog *next = nullptr);

    // Opens the file for appending, creating it. A path that exists and is not a regular file is
    // refused, and so is a symbolic link, dangling or not. False with the reason.
    bool open(QString &error);
    void close() { m_file.close(); }
    bool isOpen() const { return m_file.isOpen(); }

    // The port that JSON lines name.
    void setPort(const QString &name, const QString &path);

    void appendEntry(const TrafficEntry &entry) override;
    // Appends one line (with its line end) that is no entry, such as a header.
    bool writeLine(const QString &line);

    const QString &path() const { return m_path; }
    // The file's size as this writer knows it.
    qint64 size() const { return m_file.isOpen() ? m_file.size() : 0; }
    // The first write that failed, if any: nothing more is written after it.
    bool failed() const { return !m_error.isEmpty(); }
    const QString &errorString() const { return m_error; }

private:
    QString m_path;
    Format m_format;
    TrafficLog *m_next;
    QFile m_file;
    QString m_port;
    QString m_portPath;
    QString m_error;
};
