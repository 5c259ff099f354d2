// The reader of the configuration text form, on any bytes:
// - it ends and, when it accepts the bytes, every value it gives passes the value rule (the check it
//   is handed) and every section is whole;
// - what it accepts, written again, reads back to the same values, and that writing is stable.

#include "FuzzCheck.h"
#include "config/ConfigText.h"
#include "core/LineValue.h"

#include <cstddef>
#include <cstdint>

namespace {

std::optional<QString> lineValueProblem(const ConfigParameter &, const QString &value)
{
    if (LineValue::check(value))
        return QStringLiteral("cannot reach the device");
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConfigText::ReadResult read = ConfigText::read(bytes, lineValueProblem);
    if (read.error)
        return 0;
    bool any = false;
    for (const auto &section : read.sections) {
        if (!section)
            continue;
        any = true;
        for (const QString &value : *section)
            FUZZ_CHECK(!LineValue::check(value), "an accepted value breaks the value rule");
    }
    FUZZ_CHECK(any, "a file without a section was accepted");

    const QByteArray written = ConfigText::write(read.sections);
    const ConfigText::ReadResult again = ConfigText::read(written, lineValueProblem);
    FUZZ_CHECK(!again.error, "the text form written from accepted values is refused");
    FUZZ_CHECK(again.sections == read.sections, "values written in the text form read back differently");
    FUZZ_CHECK(ConfigText::write(again.sections) == written, "writing the text form is not stable");
    return 0;
}
