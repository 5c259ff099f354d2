// The simulated board's state file: any content loads (bad lines only warn), and the parameters it
// gives are written in a form that loads again, without a warning, to the same parameters and is
// written again to the same bytes. The content is what load reads from the file and save writes to it.

#include "FuzzCheck.h"
#include "sim/StateFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString name = QStringLiteral("state");
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    DeviceParameters loaded;
    QStringList warnings;
    StateFile::parse(content, name, loaded, &warnings);

    const QByteArray saved = StateFile::text(loaded);
    DeviceParameters again;
    warnings.clear();
    StateFile::parse(saved, name, again, &warnings);
    FUZZ_CHECK(warnings.isEmpty(), "a saved file loads with warnings");
    FUZZ_CHECK(again == loaded, "a saved file loads to other parameters");
    FUZZ_CHECK(StateFile::text(again) == saved, "saving again gives other bytes");
    return 0;
}
