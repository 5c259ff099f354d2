#pragma once

#include "bench/BenchRecordReader.h"

#include <QString>

// The batch report a quality department files: the golden file, the counts, one row per unit with its
// result and identity, and why the failed units failed. A PDF made with Qt's own writer, in the
// user's language, black on white with the failed rows shaded, so that it reads as well printed in
// black and white. The bench's window and conf_korva --report make it from the same record.
namespace BenchReport {

// Writes the report of the record's contents to pdfPath (recordName names the record in its footer).
// A path whose last part is a link, or that is no regular file, is refused; the file is replaced in
// one step once whole. False with the reason.
bool write(const BenchRecordContents &contents, const QString &recordName, const QString &pdfPath, int languageOffset,
           QString &error);

} // namespace BenchReport
