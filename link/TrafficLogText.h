#pragma once

#include "link/TrafficLog.h"

#include <QString>

// The traffic log as a plain text file, the same for the main window's "Save as" and korva-cli
// --log-file: one entry a line, its direction prefix and then its data as the log shows it. A CR or LF
// that belongs to the data is written as <CR> or <LF>, so that the line ends of the file are only the
// entries' own and every byte of an exchange can still be told.
QString trafficLogLine(const QString &prefix, const QString &data);

// Writes the text in one step (nothing is left half-written), UTF-8, with the system's line ends. A path
// that exists and is not a regular file is refused. False with the reason.
bool saveTrafficLogText(const QString &path, const QString &text, QString &error);

// Keeps the log's lines for a later save, and passes every entry on to another log, if any.
class TrafficLogRecord : public TrafficLog
{
public:
    explicit TrafficLogRecord(TrafficLog *next = nullptr) : m_next(next) {}
    void appendEntry(const QString &prefix, const QString &data, const QColor &color) override;

    bool save(const QString &path, QString &error) const { return saveTrafficLogText(path, m_text, error); }

private:
    TrafficLog *m_next;
    QString m_text;
};
