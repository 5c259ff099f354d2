/*
 * Keeps a file of bench entries, in CSV or JSON Lines, that only grows. open has to succeed before
 * append is called: it checks the target, opens it and lets examine look at what the file already
 * holds. The findings stay in two flags, which the first append settles by putting a line end or
 * the header in front of its own line.
 */
#include "bench/BenchRecord.h"

#include "core/FileAccess.h"

std::optional<BenchRecord::Format> BenchRecord::formatOf(const QString &path)
{
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return Format::Csv;
    if (path.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive))
        return Format::JsonLines;
    return std::nullopt;
}

// A name with neither ending is treated as JSON Lines; a caller that wants to refuse it has to ask
// formatOf first.
BenchRecord::BenchRecord(const QString &path)
    : m_path(path), m_format(formatOf(path).value_or(Format::JsonLines)), m_file(path)
{
}

bool BenchRecord::open(QString &error)
{
    error = FileAccess::notAFile(m_path);
    if (!error.isEmpty())
        return false;
    if (!FileAccess::openForAppend(m_file, &error))
        return false;
    if (!examine(error)) {
        m_file.close();
        return false;
    }
    return true;
}

bool BenchRecord::examine(QString &error)
{
    // Read by name right after the open for appending refused a link there; only the header and the
    // last byte are looked at.
    const qint64 size = m_file.size();
    m_needsHeader = m_format == Format::Csv && size == 0;
    if (size == 0)
        return true;
    QFile reading(m_path);
    if (!FileAccess::openForReading(reading, &error))
        return false;
    if (m_format == Format::Csv) {
        const QByteArray header = BenchEntry::csvHeader();
        // One byte more than the header is read, so a longer first line that merely begins with
        // the header is refused too.
        if (reading.read(header.size() + 1) != header + '\n') {
            error = QStringLiteral("%1 is not a record of this bench: its first line is not the header %2")
                        .arg(m_path, QString::fromUtf8(header.left(40)) + QStringLiteral("..."));
            return false;
        }
    }
    // In a file of 100 bytes this reads the byte at offset 99. An empty file has returned above,
    // so the offset is never negative.
    m_needsLineEnd = reading.seek(size - 1) && reading.read(1) != "\n";
    return true;
}

bool BenchRecord::append(const BenchEntry &entry, QString &error)
{
    QByteArray bytes;
    if (m_needsLineEnd)
        bytes += '\n';
    if (m_needsHeader)
        bytes += BenchEntry::csvHeader() + '\n';
    bytes += (m_format == Format::Csv ? entry.csvLine() : entry.toJsonLine()) + '\n';
    // One write, so that the line is whole in the file or not there; a short write is a failure.
    if (m_file.write(bytes) != bytes.size()) {
        error = QStringLiteral("cannot write the record %1: %2").arg(m_path, m_file.errorString());
        return false;
    }
    // Cleared only after the write succeeded; later lines then follow directly.
    m_needsLineEnd = false;
    m_needsHeader = false;
    if (!FileAccess::syncToDisk(m_file, &error)) {
        error = QStringLiteral("cannot put the record %1 on the disk: %2").arg(m_path, error);
        return false;
    }
    return true;
}
