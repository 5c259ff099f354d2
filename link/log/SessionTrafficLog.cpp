/*
 * Writes each entry through m_file, opening it for the first one and moving it aside when full. A
 * failure to make the folder, open, move or write the file goes to giveUp, whose m_problem then
 * makes ensureOpen refuse, so later entries are dropped without another try.
 */
#include "link/log/SessionTrafficLog.h"

#include "link/log/TrafficLogText.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

const QString FileName = QStringLiteral("traffic.log");

} // namespace

SessionTrafficLog::SessionTrafficLog(const QString &folder, qint64 maxFileBytes, int keptFiles)
    : m_folder(folder), m_maxFileBytes(maxFileBytes), m_keptFiles(std::max(1, keptFiles)),
      m_file(QDir(folder).filePath(FileName), TrafficLogFile::Format::TimedText)
{
}

void SessionTrafficLog::appendEntry(const TrafficEntry &entry)
{
    if (!ensureOpen())
        return;
    // Checked before writing, so the entry that crosses the limit still goes whole into the old
    // file.
    if (m_file.size() >= m_maxFileBytes && !rotate())
        return;
    const QString description = m_describe ? m_describe() : QString();
    if (description != m_headerWritten) {
        m_headerWritten = description;
        m_file.writeLine(trafficLogHeader(description));
    }
    m_file.appendEntry(entry);
    // Catches a failed header write as well, since failed() stays set until the next successful
    // open.
    if (m_file.failed())
        giveUp(QDir::toNativeSeparators(m_file.path()) + QStringLiteral(": ") + m_file.errorString());
}

bool SessionTrafficLog::ensureOpen()
{
    if (!m_problem.isEmpty())
        return false;
    if (m_file.isOpen())
        return true;
    if (!QDir().mkpath(m_folder)) {
        giveUp(QDir::toNativeSeparators(m_folder) + QStringLiteral(": the folder cannot be made"));
        return false;
    }
    QString error;
    if (!m_file.open(error)) {
        giveUp(QDir::toNativeSeparators(m_file.path()) + QStringLiteral(": ") + error);
        return false;
    }
    m_headerWritten.clear(); // every file begins with its header
    return true;
}

bool SessionTrafficLog::rotate()
{
    m_file.close();
    const QDir folder(m_folder);
    const auto kept = [&](int n) { return folder.filePath(FileName + QLatin1Char('.') + QString::number(n)); };
    QFile::remove(kept(m_keptFiles));
    // Highest number first, because QFile::rename does not overwrite: with 3 kept, .3 is removed,
    // .2 becomes .3, then .1 becomes .2.
    for (int n = m_keptFiles - 1; n >= 1; --n) {
        if (QFile::exists(kept(n)))
            QFile::rename(kept(n), kept(n + 1));
    }
    if (!QFile::rename(m_file.path(), kept(1))) {
        giveUp(QDir::toNativeSeparators(m_file.path()) + QStringLiteral(": the full file cannot be moved aside"));
        return false;
    }
    // m_file is closed by now, so this starts a new traffic.log and clears m_headerWritten for it.
    return ensureOpen();
}

void SessionTrafficLog::giveUp(const QString &reason)
{
    m_file.close();
    if (m_problem.isEmpty())
        m_problem = reason;
}
