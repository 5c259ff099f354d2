#pragma once

#include "bench/BenchRecordReader.h"

#include <QString>

#include <optional>

// The batch report a quality department files: the golden file, the counts, one row per unit with its
// result and identity, and why the failed units failed. A PDF made with Qt's own writer, in the
// user's language, black on white with the failed rows shaded, so that it reads as well printed in
// black and white. conf_korva --report makes it from a record; it links Qt Gui, which korva-cli never
// does.
namespace BenchReport {

// Writes the report of the record's contents to pdfPath (recordName names the record in its footer).
// With unit (a row of the batch's table, from 1), the report of that unit alone, with everything the
// record holds of it. A path whose last part is a link, or that is no regular file, is refused; the
// file is replaced in one step once whole. False with the reason.
bool write(const BenchRecordContents &contents, const QString &recordName, const QString &pdfPath, int languageOffset,
           QString &error, std::optional<qsizetype> unit = std::nullopt);

} // namespace BenchReport
