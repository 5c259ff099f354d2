// The settings reader: whatever it accepts is written back in a form that it reads again to the same
// six values, and that form is stable (writing it once more gives the same bytes).

#include "FuzzCheck.h"
#include "core/Settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<AppSettings> read = parseSettings(content);
    if (!read)
        return 0;
    FUZZ_CHECK(read->LanguageOffset == 0 || read->LanguageOffset == 10000, "a language offset that finds no texts");

    const QByteArray written = serializeSettings(*read);
    const std::optional<AppSettings> again = parseSettings(written);
    FUZZ_CHECK(again.has_value(), "accepted settings are written back in a form that cannot be read");
    FUZZ_CHECK(*again == *read, "settings read back differ from the ones written");
    FUZZ_CHECK(serializeSettings(*again) == written, "writing the settings again gives other bytes");
    return 0;
}
