// versions: the device's hardware and firmware versions, as the versions window reads them.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/DeviceReadings.h"

CommandResult runVersions(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 0, 0))
        return failure;
    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    // Both versions come from one reading, so a failure leaves neither printed.
    const auto versions = DeviceReadings::versions(**device);
    if (!versions)
        return versions.failure();
    // Asked after the reading and before the first line: a doubted reply must not appear as a
    // version in a script's input.
    if (auto doubt = (*device)->endOfRunDoubt())
        return doubt;
    run.report().line(QStringLiteral("hardware\t") + versions->hardware);
    run.report().line(QStringLiteral("firmware\t") + versions->firmware);
    // The report gets each version twice, as a tab-separated line and as a named value.
    run.report().set(QStringLiteral("hardware"), versions->hardware);
    run.report().set(QStringLiteral("firmware"), versions->firmware);
    return std::nullopt;
}
