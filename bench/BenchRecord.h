#pragma once

#include "bench/BenchEntry.h"

#include <QFile>
#include <QString>

#include <optional>

// The batch record of the commissioning bench: one line per unit, appended the moment the unit ends,
// in one write of the system's, which is then put on the disk itself before the bench goes on. A
// crash or a power cut therefore loses at most the unit under way, and every line in the file is
// whole. A record is only ever appended to: a second batch into the same file adds its lines.
class BenchRecord
{
public:
    enum class Format {
        Csv,       // FILE.csv: a header line, then one line per unit, for spreadsheets
        JsonLines, // FILE.jsonl: one JSON object per line (docs/schema/commission-record.schema.json)
    };

    // The format a file's name asks for (.csv or .jsonl, any case); nothing for any other name.
    static std::optional<Format> formatOf(const QString &path);

    explicit BenchRecord(const QString &path);

    // Opens the file for appending, creating it; a new or empty CSV gets its header. A link in the
    // file's place is refused, never followed; so is anything that is no regular file, and a CSV whose
    // first line is not this record's header (the columns would not match). False with the reason.
    bool open(QString &error);
    // Appends the entry's line and waits until the disk has it. False with the reason (a full disk):
    // the line may then be missing or partial, but every earlier line stays as it was.
    bool append(const BenchEntry &entry, QString &error);

    const QString &path() const { return m_path; }

private:
    // Reads what the file holds so far: whether the CSV's header is there and right, and whether the
    // last line ended (one cut by a power cut must not run into the next).
    bool examine(QString &error);

    QString m_path;
    Format m_format;
    QFile m_file;
    bool m_needsHeader = false;
    bool m_needsLineEnd = false;
};
