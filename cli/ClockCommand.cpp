// clock: reads the device's clock, sets it, or sets it from the PC's clock (only when it is off, with
// --if-off), through the same device commands as the clock window.

#include "cli/CliRun.h"
#include "cli/ClockSync.h"
#include "cli/Commands.h"
#include "cli/ConfigAccess.h"
#include "cli/DeviceReadings.h"
#include "device/DeviceCommands.h"
#include "link/exchange/CommandExchange.h"

#include <QCommandLineParser>

#include <cmath>

namespace {

// Feeds both output modes without a test: the report drops lines in JSON mode and members in text
// mode.
void reportClock(CliReport &report, const ClockTexts &clock)
{
    report.line(QStringLiteral("date\t") + clock.date);
    report.line(QStringLiteral("time\t") + clock.time);
    report.set(QStringLiteral("date"), clock.date);
    report.set(QStringLiteral("time"), clock.time);
}

// Checks the texts, sends them and reads the clock back, for both "clock set" and "clock sync".
// The checks stand before openDevice, so a bad argument of "clock set" is refused without touching
// the port.
Result<DeviceReadings::ClockReading> setClock(CliRun &run, const ClockTexts &clock, bool printIt)
{
    if (!clock.isComplete())
        return usageError(QStringLiteral("the date and the time must not be empty"));
    // Each text is checked under its own name first, so that the error points at the argument
    // concerned. The joined command is checked afterwards, because two texts that fit singly can
    // still be too long together.
    for (const auto &[text, name] :
         {std::pair{clock.date, QStringLiteral("DATE")}, std::pair{clock.time, QStringLiteral("TIME")}}) {
        if (const auto problem = CliRun::unsendableText(text, name, CommandExchange::MaxCommandLength))
            return usageError(*problem + QStringLiteral(" Nothing sent."));
    }
    if (const auto problem = CliRun::unsendableText(clock.setCommand(), QStringLiteral("T DATE TIME"),
                                                    CommandExchange::MaxCommandLength))
        return usageError(*problem + QStringLiteral(" Nothing sent."));
    // For sync the port is already open, and this returns the same device.
    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    const auto readBack = ClockSync::setAndReadBack(**device, clock);
    if (!readBack)
        return readBack.failure();
    // The texts reported are those sent, not those read back. Without printIt text mode prints
    // nothing on success, while the JSON document still gets both members.
    if (printIt) {
        reportClock(run.report(), clock);
    } else {
        run.report().set(QStringLiteral("date"), clock.date);
        run.report().set(QStringLiteral("time"), clock.time);
    }
    return readBack;
}

// "clock sync [--if-off S] [--utc]".
CommandResult syncClock(CliRun &run, const QStringList &options)
{
    QCommandLineParser parser;
    const QCommandLineOption ifOff(QStringLiteral("if-off"), QString(), QStringLiteral("S"));
    const QCommandLineOption utc(QStringLiteral("utc"));
    parser.addOptions({ifOff, utc});
    // The parser skips the first entry as the program name, so "sync" is put in that place;
    // without it the first real option would be lost.
    if (!parser.parse(QStringList{QStringLiteral("sync")} + options))
        return usageError(parser.errorText() + QStringLiteral("; see korva-cli clock --help"));
    // optionNames lists an option once for each time it was given, so a repeated --utc shows up as
    // a duplicate.
    QStringList names = parser.optionNames();
    if (!parser.positionalArguments().isEmpty() || names.removeDuplicates() > 0)
        return usageError(
            QStringLiteral("clock sync takes --if-off S and --utc, each once; see korva-cli clock --help"));
    std::optional<double> threshold;
    if (parser.isSet(ifOff)) {
        // The device is set in whole seconds: a tighter bound could never be met.
        threshold = secondsNumber(parser.value(ifOff));
        // "abc" gives no number and fails the first test; 0.5 is a number but fails the second.
        if (!threshold || *threshold < 1)
            return usageError(QStringLiteral("--if-off takes seconds from 1 up, such as 5 or 2.5, not \"%1\"")
                                  .arg(parser.value(ifOff)));
    }
    const bool inUtc = parser.isSet(utc);
    // The PC clock is read once the port is open, so that the time sent is as fresh as it can be.
    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    // A function rather than a value: the PC clock is read at each call, so a time taken after the
    // wait below is not stale.
    const auto pcClockNow = [inUtc] {
        return ClockTexts::fromPcClock(inUtc ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime());
    };
    // Without --if-off the clock is set whatever it shows, with no offset measured and no wait for
    // a full second.
    if (!threshold) {
        const auto set = setClock(run, pcClockNow(), true);
        return set ? CommandResult{} : set.failure();
    }

    const auto before = ClockSync::measureOffset(**device, inUtc);
    if (!before)
        return before.failure();
    run.report().line(QStringLiteral("offset before\t%1 s").arg(*before, 0, 'f', 3));
    run.report().set(QStringLiteral("offset_before_seconds"), *before);
    // The sign does not matter and the bound itself is allowed: with a threshold of 5, an offset
    // of -5.2 s leads to setting and one of exactly 5 s does not.
    const bool off = std::abs(*before) > *threshold;
    run.report().set(QStringLiteral("set"), off);
    // Stays the first measurement when nothing is set, so "offset after" is reported in either
    // case.
    double after = *before;
    if (off) {
        // The device counts whole seconds from the moment it is set: set at the start of a PC second, it
        // starts in step with the PC rather than up to a second behind.
        ClockSync::waitForNextPcSecond();
        const auto set = setClock(run, pcClockNow(), true);
        if (!set)
            return set.failure();
        // Works from the reading that setClock took to confirm the setting; the clock is not read
        // a second time.
        const auto measured = ClockSync::offsetAfterSetting(**device, *set, inUtc);
        if (!measured)
            return measured.failure();
        after = *measured;
    } else {
        run.report().line(QStringLiteral("not set: within %1 s").arg(*threshold));
    }
    run.report().line(QStringLiteral("offset after\t%1 s").arg(after, 0, 'f', 3));
    run.report().set(QStringLiteral("offset_after_seconds"), after);
    // Only a clock that was just set can fail here, since one left alone was already within the
    // threshold. The offsets are reported before this, so the failure comes with its figures.
    if (std::abs(after) > *threshold)
        return CliFailure{ExitDevice, FailureKind::ClockOffset,
                          QStringLiteral("the device on %1 took the time, but its clock is still %2 s off")
                              .arg((*device)->portName())
                              .arg(after, 0, 'f', 3)};
    return std::nullopt;
}

} // namespace

CommandResult runClock(CliRun &run, const QStringList &arguments)
{
    // value(0) is an empty text when there are no arguments, so plain "clock" falls through to the
    // reading below. An empty argument that was really typed is refused, because the list is then
    // not empty.
    const QString action = arguments.value(0);
    if (action == QLatin1String("set")) {
        // The count includes the word "set" itself; exactly three entries make the two index
        // accesses below valid.
        if (auto failure = run.argumentCountError(arguments, 3, 3))
            return failure;
        const auto set = setClock(run, ClockTexts{arguments[1], arguments[2]}, false);
        return set ? CommandResult{} : set.failure();
    }
    if (action == QLatin1String("sync"))
        return syncClock(run, arguments.mid(1));
    if (!arguments.isEmpty())
        return usageError(QStringLiteral("\"%1\" is neither set nor sync; see korva-cli clock --help").arg(action));

    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    const auto clock = DeviceReadings::clock(**device);
    if (!clock)
        return clock.failure();
    // Asked before anything is printed, so that a reading in doubt is not reported as the device's
    // time.
    if (auto doubt = (*device)->endOfRunDoubt())
        return doubt;
    reportClock(run.report(), clock->texts);
    return std::nullopt;
}
