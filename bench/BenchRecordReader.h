#pragma once

#include "bench/BenchEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A batch record in JSON Lines read back, for the batch report.
struct BenchRecordContents
{
    QList<BenchEntry> entries; // in the file's order
    // A last line without its line end that is no entry: the unit under way when the power went. It
    // is left out and counted, so that the report can say so.
    int cutLines = 0;
};

namespace BenchRecordReader {

// No batch comes near this size; a larger file is refused unread.
constexpr qint64 MaxBytes = 64 * 1024 * 1024;

// The entries of a record's bytes. Blank lines are skipped; any other line that is not an entry written
// by the bench (BenchEntry::fromJson), but a cut last one, is refused with its line number.
std::optional<BenchRecordContents> parse(const QByteArray &bytes, QString *error);

// The same for a file: a regular file of at most MaxBytes.
std::optional<BenchRecordContents> read(const QString &path, QString *error);

} // namespace BenchRecordReader
