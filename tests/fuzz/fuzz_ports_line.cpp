// The ports file's line reader: a line it accepts names a Com number from 1 to 16, one absolute path
// or network line without blanks and, when given, settings the device speaks; written back, the line reads again to the
// same values and is written the same way. A line it refuses for what follows the path names its number.

#include "FuzzCheck.h"
#include "link/line/NetworkAddress.h"
#include "link/ports/PortNames.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <variant>

namespace {

bool sameLine(const PortNames::PortsFileLine &a, const PortNames::PortsFileLine &b)
{
    return a.number == b.number && a.path == b.path && a.settings == b.settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    // As the file is read: the local encoding, line by line, each trimmed.
    for (const QString &raw : QString::fromLocal8Bit(content).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto parsed = PortNames::PortsFileLine::parse(line);
        if (const auto *problem = std::get_if<PortNames::Problem>(&parsed)) {
            if (problem->blocksPort())
                FUZZ_CHECK(problem->number >= PortNames::FirstPort && problem->number <= PortNames::LastPort,
                           "a line that leaves a port unused names no valid port");
            continue;
        }
        const auto &read = std::get<PortNames::PortsFileLine>(parsed);
        FUZZ_CHECK(read.number >= PortNames::FirstPort && read.number <= PortNames::LastPort, "a port out of range");
        FUZZ_CHECK(read.path.startsWith(QLatin1Char('/')) || NetworkAddress::parse(read.path).has_value(),
                   "a path that is neither absolute nor a network line");
        FUZZ_CHECK(!read.path.contains(QLatin1Char(' ')) && !read.path.contains(QLatin1Char('\t')),
                   "a path holding a blank");
        if (read.settings) {
            FUZZ_CHECK(read.settings->dataBits == 8, "settings with other than 8 data bits");
            FUZZ_CHECK(LineSettings::isDeviceRate(read.settings->baud), "a rate the device does not speak");
        }
        const QString written = read.text();
        const auto again = PortNames::PortsFileLine::parse(written);
        const auto *reread = std::get_if<PortNames::PortsFileLine>(&again);
        FUZZ_CHECK(reread != nullptr, "an accepted line is written back in a form that is refused");
        FUZZ_CHECK(sameLine(*reread, read), "a line read back differs from the one written");
        FUZZ_CHECK(reread->text() == written, "writing the line again gives another text");
    }
    return 0;
}
