// versions, status, clear-errors, clock and send: one or two exchanges each, through the same device
// commands as the status, clock and versions windows.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "config/ConfigParameters.h"
#include "core/LineValue.h"
#include "core/TextIds.h"
#include "core/TextTable.h"
#include "device/DeviceCommands.h"
#include "link/CommandExchange.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The status window's caption of a defined bit, in English and without its closing colon.
QString bitName(int firstTextId, int bit)
{
    return LineValue::fieldName(TextTable::instance().lookup(EnglishOffset + firstTextId + bit).value_or(QString()));
}

struct StatusWordKind
{
    const char *key;    // "general" or "disk"
    int firstBitTextId; // caption of bit 0 in the status window
    int bitCount;       // bits the device defines
};

constexpr StatusWordKind GeneralWord{"general", TextId::GeneralStatusFirstBit, StatusWord::GeneralBitCount};
constexpr StatusWordKind DiskWord{"disk", TextId::DiskStatusFirstBit, StatusWord::DiskBitCount};

// Prints one word: its values, then one line per defined bit that is set.
void reportWord(CliReport &report, const StatusWordKind &kind, const StatusWord &word)
{
    const QString key = QLatin1String(kind.key);
    report.line(QStringLiteral("%1 status\t%2\t%3").arg(key).arg(word.value()).arg(word.hexText()));
    QJsonArray bits;
    for (int bit = 0; bit < kind.bitCount; ++bit) {
        if (!word.isSet(bit))
            continue;
        const QString name = bitName(kind.firstBitTextId, bit);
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

// Why an accepted reply that carries fields cannot be believed: it is not whole, it holds more than
// the fields read, or one of them fails its own test. Nothing when it can.
std::optional<QString> fieldsDoubt(DeviceLink &device, const QList<std::pair<QString, std::optional<QString>>> &tests)
{
    if (auto doubt = device.fieldsReplyDoubt())
        return doubt;
    for (const auto &[name, problem] : tests) {
        if (problem)
            return device.lastReplyShown() + QStringLiteral(": the %1 %2").arg(name, *problem);
    }
    return std::nullopt;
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
    if (const auto doubt = device->replyDoubt())
        return run.doubtFailure(*doubt);
    if (printIt) {
        reportClock(run.report(), clock);
    } else {
        run.report().set(QStringLiteral("date"), clock.date);
        run.report().set(QStringLiteral("time"), clock.time);
    }
    return ExitSuccess;
}

} // namespace

int runVersions(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 0, 0))
        return ExitUsage;
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    const auto versions = DeviceCommands::readVersions(device->exchange());
    if (!versions)
        return run.deviceFailure(QString());
    if (const auto doubt =
            fieldsDoubt(*device, {{QStringLiteral("hardware version"), textFieldProblem(versions->hardware)},
                                  {QStringLiteral("firmware version"), textFieldProblem(versions->firmware)}}))
        return run.doubtFailure(*doubt);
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
    const auto reading = DeviceCommands::readStatus(device->exchange());
    if (!reading)
        return run.deviceFailure(QString());
    if (const auto doubt =
            fieldsDoubt(*device, {{QStringLiteral("general status"), statusFieldProblem(reading->general.text)},
                                  {QStringLiteral("disk status"), statusFieldProblem(reading->disk.text)}}))
        return run.doubtFailure(*doubt);
    // A number that no 16-bit word can hold would name bits the device never set.
    for (const auto &[kind, field] : {std::pair{GeneralWord, reading->general}, std::pair{DiskWord, reading->disk}}) {
        if (!field.word)
            return run.fail(ExitDevice, QStringLiteral("the device on %1 sent the %2 status \"%3\", which is no "
                                                       "16-bit status word")
                                            .arg(device->portName(), QLatin1String(kind.key), visible(field.text)));
    }
    reportWord(run.report(), GeneralWord, *reading->general.word);
    reportWord(run.report(), DiskWord, *reading->disk.word);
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
    if (const auto doubt = device->replyDoubt())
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
    if (action == QLatin1String("sync")) {
        if (!run.expectArguments(arguments, 1, 1))
            return ExitUsage;
        // The PC clock is read once the port is open, so that the time sent is as fresh as it can be.
        DeviceLink *device = run.openDevice();
        if (!device)
            return run.openStatus();
        return setClock(run, ClockTexts::fromPcClockNow(), true);
    }
    if (!arguments.isEmpty())
        return run.usage(QStringLiteral("\"%1\" is neither set nor sync; see korva-cli clock --help").arg(action));

    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    const auto clock = DeviceCommands::readClock(device->exchange());
    if (!clock)
        return run.deviceFailure(QString());
    const QString digits = QStringLiteral("[0-9][0-9]");
    if (const auto doubt = fieldsDoubt(
            *device, {{QStringLiteral("date"), clockFieldProblem(clock->date, digits + "/" + digits + "/[0-9]{4}",
                                                                 QStringLiteral("dd/mm/yyyy"))},
                      {QStringLiteral("time"), clockFieldProblem(clock->time, digits + ":" + digits + ":" + digits,
                                                                 QStringLiteral("hh:mm:ss"))}}))
        return run.doubtFailure(*doubt);
    reportClock(run.report(), *clock);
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
    exchange.CommandText = text;
    const bool accepted = exchange.Transact();
    // Whatever came back is what the user asked to see, a refusal included.
    const QString reply = exchange.replyText();
    if (exchange.RxLength > 0)
        run.report().line(reply);
    run.report().set(QStringLiteral("sent"), text);
    run.report().set(QStringLiteral("reply"), reply);
    run.report().set(QStringLiteral("accepted"), accepted);
    if (!accepted)
        return run.deviceFailure(QString());
    if (const auto doubt = device->replyDoubt())
        return run.doubtFailure(*doubt);
    return ExitSuccess;
}
