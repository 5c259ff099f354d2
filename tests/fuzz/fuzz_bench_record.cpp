// The commissioning bench's JSON Lines record, as the report reads it: any bytes are either refused or
// give entries, and every entry given is written back as a line that reads again to the same line.

#include "FuzzCheck.h"
#include "bench/BenchRecordReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto contents = BenchRecordReader::parse(bytes, &error);
    FUZZ_CHECK(contents || !error.isEmpty(), "a record refused without a reason");
    if (!contents)
        return 0;
    QByteArray written;
    for (const BenchEntry &entry : contents->entries)
        written += entry.toJsonLine() + '\n';
    const auto again = BenchRecordReader::parse(written, &error);
    FUZZ_CHECK(again.has_value(), "entries written back are refused");
    FUZZ_CHECK(again->cutLines == 0, "entries written back read as cut");
    FUZZ_CHECK(again->entries.size() == contents->entries.size(), "entries written back are another number");
    QByteArray rewritten;
    for (const BenchEntry &entry : again->entries)
        rewritten += entry.toJsonLine() + '\n';
    FUZZ_CHECK(rewritten == written, "entries written back read to other entries");
    return 0;
}
