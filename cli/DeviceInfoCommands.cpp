// versions, status, clear-errors, clock and send: one or two exchanges each, through the same device
// commands as the status, clock and versions windows.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/DeviceReadings.h"
#include "config/ConfigParameters.h"
#include "core/EventWait.h"
#include "core/LineValue.h"
#include "core/TextIds.h"
#include "core/TextTable.h"
#include "device/DeviceCommands.h"
#include "link/CommandExchange.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

#include <cmath>

namespace {

// Prints one word: its values, then one line per defined bit that is set.
void reportWord(CliReport &report, const DeviceReadings::StatusWordKind &kind, const StatusWord &word)
{
    const QString key = QLatin1String(kind.key);
    report.line(QStringLiteral("%1 status\t%2\t%3").arg(key).arg(word.value()).arg(word.hexText()));
    QJsonArray bits;
    for (int bit = 0; bit < kind.bitCount; ++bit) {
        if (!word.isSet(bit))
            continue;
        const QString name = kind.bitName(bit);
        report.line(QStringLiteral("\tbit %1\t%2").arg(bit).arg(name));
        bits.append(QJsonObject{{QStringLiteral("bit"), bit}, {QStringLiteral("name"), name}});
    }
    report.set(key, QJsonObject{{QStringLiteral("decimal"), word.value()},
                                {QStringLiteral("hex"), word.hexText()},
                                {QStringLiteral("bits"), bits}});
}

void reportClock(CliReport &report, const ClockTexts &clock)
{
    report.line(QStringLiteral("date\t") + clock.date);
    report.line(QStringLiteral("time\t") + clock.time);
    report.set(QStringLiteral("date"), clock.date);
    report.set(QStringLiteral("time"), clock.time);
}

// Why a reply that carries fields cannot be believed: it is not whole, it holds more than the fields
// read, or one of them fails its own test. Nothing when it can.
std::optional<QString> fieldsDoubt(DeviceLink &device, const QList<std::pair<QString, std::optional<QString>>> &tests)
{
    std::optional<QString> firstProblem;
    for (const auto &[name, problem] : tests) {
        if (problem && !firstProblem)
            firstProblem = device.lastReplyShown() + QStringLiteral(": the %1 %2").arg(name, *problem);
    }
    return device.fieldsReplyDoubt(int(tests.size()), firstProblem);
}

// A text field of the device's that is printed: present, and plain text.
std::optional<QString> textFieldProblem(const QString &field)
{
    if (field.isEmpty())
        return QStringLiteral("is missing");
    if (LineValue::checkText(field, CommandExchange::BufferSize))
        return QStringLiteral("\"%1\" is no plain text").arg(visible(field));
    return std::nullopt;
}

// A field of the clock: its digits in the form the device uses, such as 07/03/2009 or 09:05:03.
std::optional<QString> clockFieldProblem(const QString &field, const QString &pattern, const QString &form)
{
    if (QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(field).hasMatch())
        return std::nullopt;
    return QStringLiteral("\"%1\" is not in the form %2").arg(visible(field), form);
}

// A status field: a whole decimal number, as the device writes its words.
std::optional<QString> statusFieldProblem(const QString &field)
{
    if (QRegularExpression(QStringLiteral("^-?[0-9]{1,6}$")).match(field).hasMatch())
        return std::nullopt;
    return QStringLiteral("\"%1\" is no whole number").arg(visible(field));
}

int setClock(CliRun &run, const ClockTexts &clock, bool printIt)
{
    if (!clock.isComplete())
        return run.usage(QStringLiteral("the date and the time must not be empty"));
    for (const auto &[text, name] :
         {std::pair{clock.date, QStringLiteral("DATE")}, std::pair{clock.time, QStringLiteral("TIME")}}) {
        if (const auto problem = CliRun::unsendableText(text, name, CommandExchange::MaxCommandLength))
            return run.usage(*problem + QStringLiteral(" Nothing sent."));
    }
    if (const auto problem = CliRun::unsendableText(clock.setCommand(), QStringLiteral("T DATE TIME"),
                                                    CommandExchange::MaxCommandLength))
        return run.usage(*problem + QStringLiteral(" Nothing sent."));
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    if (!DeviceCommands::setClock(device->exchange(), clock))
        return run.deviceFailure(QString());
    if (const auto doubt = device->onlyReplyDoubt())
        return run.doubtFailure(*doubt);
    if (printIt) {
        reportClock(run.report(), clock);
    } else {
        run.report().set(QStringLiteral("date"), clock.date);
        run.report().set(QStringLiteral("time"), clock.time);
    }
    return ExitSuccess;
}

// Waits out the end of a run of reads, before anything read is printed.
int endOfRunStatus(CliRun &run, DeviceLink &device)
{
    if (const auto doubt = device.endOfRunDoubt())
        return run.doubtFailure(*doubt);
    return ExitSuccess;
}

// The clock's offset from a reading that can be believed; nothing once the failure has been reported,
// with *status set.
std::optional<double> measureOffset(CliRun &run, DeviceLink &device, bool utc, int *status)
{
    const auto clock = DeviceReadings::clock(run, device, status);
    if (!clock)
        return std::nullopt;
    if ((*status = endOfRunStatus(run, device)) != ExitSuccess)
        return std::nullopt;
    const auto offset = clock->offsetSeconds(utc);
    if (!offset)
        *status = run.fail(ExitDevice, QStringLiteral("the device on %1 sent the time %2 %3, which names no moment of "
                                                      "the PC's time zone")
                                           .arg(device.portName(), clock->texts.date, clock->texts.time));
    return offset;
}

// Sleeps, the event loop turning, until the PC clock begins its next second.
void waitForNextPcSecond()
{
    bool due = false;
    QTimer::singleShot(int(1000 - QDateTime::currentMSecsSinceEpoch() % 1000), Qt::PreciseTimer,
                       [&due] { due = true; });
    sleepUntil([&due] { return due; });
}

// "clock sync [--if-off S] [--utc]".
int syncClock(CliRun &run, const QStringList &options)
{
    QCommandLineParser parser;
    const QCommandLineOption ifOff(QStringLiteral("if-off"), QString(), QStringLiteral("S"));
    const QCommandLineOption utc(QStringLiteral("utc"));
    parser.addOptions({ifOff, utc});
    if (!parser.parse(QStringList{QStringLiteral("sync")} + options))
        return run.usage(parser.errorText() + QStringLiteral("; see korva-cli clock --help"));
    QStringList names = parser.optionNames();
    if (!parser.positionalArguments().isEmpty() || names.removeDuplicates() > 0)
        return run.usage(
            QStringLiteral("clock sync takes --if-off S and --utc, each once; see korva-cli clock --help"));
    std::optional<double> threshold;
    if (parser.isSet(ifOff)) {
        // The device is set in whole seconds: a tighter bound could never be met.
        threshold = secondsNumber(parser.value(ifOff));
        if (!threshold || *threshold < 1)
            return run.usage(QStringLiteral("--if-off takes seconds from 1 up, such as 5 or 2.5, not \"%1\"")
                                 .arg(parser.value(ifOff)));
    }
    const bool inUtc = parser.isSet(utc);
    // The PC clock is read once the port is open, so that the time sent is as fresh as it can be.
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    const auto pcClockNow = [inUtc] {
        return ClockTexts::fromPcClock(inUtc ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime());
    };
    if (!threshold)
        return setClock(run, pcClockNow(), true);

    int status = ExitSuccess;
    const auto before = measureOffset(run, *device, inUtc, &status);
    if (!before)
        return status;
    run.report().line(QStringLiteral("offset before\t%1 s").arg(*before, 0, 'f', 3));
    run.report().set(QStringLiteral("offset_before_seconds"), *before);
    const bool off = std::abs(*before) > *threshold;
    run.report().set(QStringLiteral("set"), off);
    std::optional<double> after = before;
    if (off) {
        // The device counts whole seconds from the moment it is set: set at the start of a PC second, it
        // starts in step with the PC rather than up to a second behind.
        waitForNextPcSecond();
        if ((status = setClock(run, pcClockNow(), true)) != ExitSuccess)
            return status;
        if (!(after = measureOffset(run, *device, inUtc, &status)))
            return status;
    } else {
        run.report().line(QStringLiteral("not set: within %1 s").arg(*threshold));
    }
    run.report().line(QStringLiteral("offset after\t%1 s").arg(*after, 0, 'f', 3));
    run.report().set(QStringLiteral("offset_after_seconds"), *after);
    if (std::abs(*after) > *threshold)
        return run.fail(ExitDevice, QStringLiteral("the device on %1 took the time, but its clock is still %2 s off")
                                        .arg(device->portName())
                                        .arg(*after, 0, 'f', 3));
    return ExitSuccess;
}

} // namespace

QString DeviceReadings::StatusWordKind::bitName(int bit) const
{
    return LineValue::fieldName(TextTable::instance().lookup(EnglishOffset + firstBitTextId + bit).value_or(QString()));
}

std::optional<DeviceVersions> DeviceReadings::versions(CliRun &run, DeviceLink &device, int *status)
{
    const auto versions = DeviceCommands::readVersions(device.exchange());
    if (!versions) {
        *status = run.deviceFailure(QString());
        return std::nullopt;
    }
    if (const auto doubt =
            fieldsDoubt(device, {{QStringLiteral("hardware version"), textFieldProblem(versions->hardware)},
                                 {QStringLiteral("firmware version"), textFieldProblem(versions->firmware)}})) {
        *status = run.doubtFailure(*doubt);
        return std::nullopt;
    }
    return versions;
}

std::optional<StatusReading> DeviceReadings::status(CliRun &run, DeviceLink &device, int *status)
{
    const auto reading = DeviceCommands::readStatus(device.exchange());
    if (!reading) {
        *status = run.deviceFailure(QString());
        return std::nullopt;
    }
    if (const auto doubt =
            fieldsDoubt(device, {{QStringLiteral("general status"), statusFieldProblem(reading->general.text)},
                                 {QStringLiteral("disk status"), statusFieldProblem(reading->disk.text)}})) {
        *status = run.doubtFailure(*doubt);
        return std::nullopt;
    }
    // A number that no 16-bit word can hold would name bits the device never set.
    for (const auto &[kind, field] : {std::pair{DeviceReadings::GeneralWord, reading->general},
                                      std::pair{DeviceReadings::DiskWord, reading->disk}}) {
        if (!field.word) {
            *status = run.fail(ExitDevice, QStringLiteral("the device on %1 sent the %2 status \"%3\", which is no "
                                                          "16-bit status word")
                                               .arg(device.portName(), QLatin1String(kind.key), visible(field.text)));
            return std::nullopt;
        }
    }
    return reading;
}

std::optional<DeviceReadings::ClockReading> DeviceReadings::clock(CliRun &run, DeviceLink &device, int *status)
{
    const QDateTime sent = QDateTime::currentDateTimeUtc();
    const auto clock = DeviceCommands::readClock(device.exchange());
    const QDateTime answered = QDateTime::currentDateTimeUtc();
    if (!clock) {
        *status = run.deviceFailure(QString());
        return std::nullopt;
    }
    const QString digits = QStringLiteral("[0-9][0-9]");
    if (const auto doubt = fieldsDoubt(
            device, {{QStringLiteral("date"), clockFieldProblem(clock->date, digits + "/" + digits + "/[0-9]{4}",
                                                                QStringLiteral("dd/mm/yyyy"))},
                     {QStringLiteral("time"), clockFieldProblem(clock->time, digits + ":" + digits + ":" + digits,
                                                                QStringLiteral("hh:mm:ss"))}})) {
        *status = run.doubtFailure(*doubt);
        return std::nullopt;
    }
    return ClockReading{*clock, sent.addMSecs(sent.msecsTo(answered) / 2)};
}

std::optional<double> DeviceReadings::ClockReading::offsetSeconds(bool utc) const
{
    QDateTime device =
        QDateTime::fromString(texts.date + QLatin1Char(' ') + texts.time, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (!device.isValid())
        return std::nullopt;
    if (utc)
        device.setTimeZone(QTimeZone::utc());
    // A local time that does not exist is moved by Qt to one that does: that is no reading of the clock.
    if (device.time().toString(QStringLiteral("HH:mm:ss")) != texts.time)
        return std::nullopt;
    return (pcMidpoint.msecsTo(device) + 500) / 1000.0;
}

int runVersions(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 0, 0))
        return ExitUsage;
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    int status = ExitSuccess;
    const auto versions = DeviceReadings::versions(run, *device, &status);
    if (!versions)
        return status;
    if ((status = endOfRunStatus(run, *device)) != ExitSuccess)
        return status;
    run.report().line(QStringLiteral("hardware\t") + versions->hardware);
    run.report().line(QStringLiteral("firmware\t") + versions->firmware);
    run.report().set(QStringLiteral("hardware"), versions->hardware);
    run.report().set(QStringLiteral("firmware"), versions->firmware);
    return ExitSuccess;
}

int runStatus(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 0, 0))
        return ExitUsage;
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    int status = ExitSuccess;
    const auto reading = DeviceReadings::status(run, *device, &status);
    if (!reading)
        return status;
    if ((status = endOfRunStatus(run, *device)) != ExitSuccess)
        return status;
    reportWord(run.report(), DeviceReadings::GeneralWord, *reading->general.word);
    reportWord(run.report(), DeviceReadings::DiskWord, *reading->disk.word);
    return ExitSuccess;
}

int runClearErrors(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 0, 0))
        return ExitUsage;
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    if (!DeviceCommands::clearErrors(device->exchange()))
        return run.deviceFailure(QString());
    if (const auto doubt = device->onlyReplyDoubt())
        return run.doubtFailure(*doubt);
    return ExitSuccess;
}

int runClock(CliRun &run, const QStringList &arguments)
{
    const QString action = arguments.value(0);
    if (action == QLatin1String("set")) {
        if (!run.expectArguments(arguments, 3, 3))
            return ExitUsage;
        return setClock(run, ClockTexts{arguments[1], arguments[2]}, false);
    }
    if (action == QLatin1String("sync"))
        return syncClock(run, arguments.mid(1));
    if (!arguments.isEmpty())
        return run.usage(QStringLiteral("\"%1\" is neither set nor sync; see korva-cli clock --help").arg(action));

    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    int status = ExitSuccess;
    const auto clock = DeviceReadings::clock(run, *device, &status);
    if (!clock)
        return status;
    if ((status = endOfRunStatus(run, *device)) != ExitSuccess)
        return status;
    reportClock(run.report(), clock->texts);
    return ExitSuccess;
}

int runSend(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 1, 1))
        return ExitUsage;
    const QString &text = arguments[0];
    if (const auto problem = CliRun::unsendableText(text, QStringLiteral("TEXT"), CommandExchange::MaxCommandLength))
        return run.usage(*problem + QStringLiteral(" Nothing sent."));
    // A parameter's write takes everything after its blank as the value: one that no read could give
    // back would leave the device holding what nothing can read.
    if (const ConfigParameter *parameter = findWrittenParameter(text)) {
        if (const auto problem = CliRun::unsendable(text.mid(2), parameter->name))
            return run.usage(*problem + QStringLiteral(" Nothing sent."));
    }
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    CommandExchange &exchange = device->exchange();
    const CommandExchange::Result result = exchange.Transact(text);
    const bool accepted = result.accepted();
    // Whatever came back is what the user asked to see, a refusal included.
    const QString reply = result.replyText();
    if (!result.reply.isEmpty())
        run.report().line(reply);
    run.report().set(QStringLiteral("sent"), text);
    run.report().set(QStringLiteral("reply"), reply);
    run.report().set(QStringLiteral("accepted"), accepted);
    if (!accepted)
        return run.deviceFailure(QString());
    if (const auto doubt = device->onlyReplyDoubt())
        return run.doubtFailure(*doubt);
    return ExitSuccess;
}
