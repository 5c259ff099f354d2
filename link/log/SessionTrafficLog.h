#pragma once

#include "link/log/TrafficLog.h"
#include "link/log/TrafficLogFile.h"

#include <QString>

#include <functional>

// The whole session's traffic, kept in a file while the main window shows only its newest entries: the
// entries with their times go to traffic.log in the user's state folder, behind a header line that
// names the port and its settings (again whenever they change). Once the file has reached its size
// limit it becomes traffic.log.1 (an older .1 becomes .2 and so on, the oldest kept goes) and a new one
// begins, so the folder never holds more than the limit times the files kept. Nothing here ever stops
// the program: a file that cannot be written is told once by problem(), and the session goes on
// without it.
class SessionTrafficLog : public TrafficLog
{
public:
    static constexpr qint64 DefaultMaxFileBytes = 10 * 1024 * 1024;
    static constexpr int DefaultKeptFiles = 5; // traffic.log.1 to .5 besides traffic.log; at least 1

    explicit SessionTrafficLog(const QString &folder = defaultFolder(), qint64 maxFileBytes = DefaultMaxFileBytes,
                               int keptFiles = DefaultKeptFiles);

    // $XDG_STATE_HOME/Conf_KORVA, by default ~/.local/state/Conf_KORVA; the local application data
    // folder on Windows.
    static QString defaultFolder();

    // Asked before each entry for what the header names (describeLine of the program's port).
    void setLineDescription(std::function<QString()> describe) { m_describe = std::move(describe); }

    void appendEntry(const TrafficEntry &entry) override;

    // The file that the session goes to.
    QString filePath() const { return m_file.path(); }
    // Why the session is not kept in the file ("folder or file: reason"); empty while it is.
    const QString &problem() const { return m_problem; }

private:
    bool ensureOpen();
    bool rotate();
    void giveUp(const QString &reason);

    QString m_folder;
    qint64 m_maxFileBytes;
    int m_keptFiles;
    TrafficLogFile m_file;
    std::function<QString()> m_describe;
    QString m_headerWritten;
    QString m_problem;
};
