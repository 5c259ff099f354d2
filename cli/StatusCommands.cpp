// status and clear-errors: the device's two status words, as the status window reads and clears them.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/DeviceReadings.h"
#include "device/DeviceCommands.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Prints one word: its values, then one line per defined bit that is set.
void reportWord(CliReport &report, const DeviceReadings::StatusWordKind &kind, const StatusWord &word)
{
    // The same key opens the printed line and names the JSON object, so both outputs call the word
    // alike.
    const QString key = QLatin1String(kind.key);
    report.line(QStringLiteral("%1 status\t%2\t%3").arg(key).arg(word.value()).arg(word.hexText()));
    QJsonArray bits;
    // Bits at or above bitCount get no line of their own, yet they still count in the decimal and
    // hex values printed above.
    for (int bit = 0; bit < kind.bitCount; ++bit) {
        if (!word.isSet(bit))
            continue;
        const QString name = kind.bitName(bit);
        // The name goes in last, so a percent sign in it cannot be taken for a place marker.
        report.line(QStringLiteral("\tbit %1\t%2").arg(bit).arg(name));
        bits.append(QJsonObject{{QStringLiteral("bit"), bit}, {QStringLiteral("name"), name}});
    }
    // With no defined bit set, the object is still written, its bits an empty array.
    report.set(key, QJsonObject{{QStringLiteral("decimal"), word.value()},
                                {QStringLiteral("hex"), word.hexText()},
                                {QStringLiteral("bits"), bits}});
}

} // namespace

CommandResult runStatus(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 0, 0))
        return failure;
    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    const auto reading = DeviceReadings::status(**device);
    if (!reading)
        return reading.failure();
    // Both words have been read by now and nothing is printed yet, so a doubt about the replies
    // ends the command without a status line.
    if (auto doubt = (*device)->endOfRunDoubt())
        return doubt;
    reportWord(run.report(), DeviceReadings::GeneralWord, *reading->general.word);
    reportWord(run.report(), DeviceReadings::DiskWord, *reading->disk.word);
    return std::nullopt;
}

CommandResult runClearErrors(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 0, 0))
        return failure;
    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    // An accepted clear can still end in a doubt about its reply, which becomes the command's
    // result.
    if (!DeviceCommands::clearErrors((*device)->exchange()))
        return (*device)->lastFailure();
    return (*device)->onlyReplyDoubt();
}
