// check: the health of one or many loggers at once, for people and for the engines that watch a plant
// (node_exporter's textfile collector, JSON Lines for log shippers). Every port is checked on a thread
// of its own, so the whole check takes as long as the slowest port, whatever their number.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/ConfigComparison.h"
#include "cli/DeviceReadings.h"
#include "cli/MultiPort.h"
#include "cli/PortChoice.h"
#include "cli/PortHealth.h"
#include "cli/ProgressLine.h"
#include "cli/PromTextfile.h"
#include "core/CsvTable.h"
#include "core/SettingsLocation.h"
#include "link/line/SerialPort.h"
#include "link/ports/AdapterIdentity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace {

struct CheckOptions
{
    HealthRules rules;
    std::optional<QString> referencePath;
    std::optional<QString> textfileFolder;
    QString textfileName = QLatin1String(PromTextfile::FileName);
    bool jsonLines = false;
    bool csv = false;
    bool utc = false;
};

// Reads check's own options, the arguments after the command.
Result<CheckOptions> parseCheckOptions(const CliOptions &options, const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption reference(QStringLiteral("reference"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption minFirmware(QStringLiteral("min-firmware"), QString(), QStringLiteral("V"));
    const QCommandLineOption maxOffset(QStringLiteral("max-clock-offset"), QString(), QStringLiteral("S"));
    const QCommandLineOption textfile(QStringLiteral("textfile"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption textfileName(QStringLiteral("textfile-name"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption jsonLines(QStringLiteral("jsonl"));
    const QCommandLineOption utc(QStringLiteral("utc"));
    const QCommandLineOption csv(QStringLiteral("csv"));
    parser.addOptions({reference, minFirmware, maxOffset, textfile, textfileName, jsonLines, utc, csv});
    if (!parser.parse(QStringList{QStringLiteral("check")} + arguments))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"; see korva-cli check --help")
                              .arg(parser.positionalArguments().first()));
    for (const QString &name : parser.optionNames()) {
        if (parser.optionNames().count(name) > 1)
            return usageError(QStringLiteral("option --%1 is given more than once").arg(name));
    }
    CheckOptions check;
    if (parser.isSet(minFirmware)) {
        const QString text = parser.value(minFirmware);
        if (!HealthRules::isMinimumVersion(text))
            return usageError(QStringLiteral("--min-firmware takes a version such as 2.06, not \"%1\"").arg(text));
        check.rules.minFirmware = text;
    }
    if (parser.isSet(maxOffset)) {
        check.rules.maxClockOffsetSeconds = secondsNumber(parser.value(maxOffset));
        if (!check.rules.maxClockOffsetSeconds)
            return usageError(QStringLiteral("--max-clock-offset takes seconds such as 5 or 0.5, not \"%1\"")
                                  .arg(parser.value(maxOffset)));
    }
    if (parser.isSet(reference))
        check.referencePath = parser.value(reference);
    if (parser.isSet(textfile)) {
        check.textfileFolder = parser.value(textfile);
        if (!QFileInfo(*check.textfileFolder).isDir())
            return usageError(QStringLiteral("--textfile: %1 is no folder").arg(*check.textfileFolder));
    }
    if (parser.isSet(textfileName)) {
        if (!check.textfileFolder)
            return usageError(QStringLiteral("--textfile-name names the file that --textfile DIR writes: give both"));
        if (const auto problem = PromTextfile::fileNameProblem(parser.value(textfileName)))
            return usageError(*problem);
        check.textfileName = parser.value(textfileName);
    }
    // check's own --jsonl is the option that stands before any command.
    check.jsonLines = parser.isSet(jsonLines) || options.jsonLines;
    check.utc = parser.isSet(utc);
    check.csv = parser.isSet(csv);
    if (check.csv && (options.json || check.jsonLines))
        return usageError(QStringLiteral("--csv and --json or --jsonl each choose the output; give one of them"));
    if (check.jsonLines && options.json && !options.jsonLines)
        return usageError(QStringLiteral("--json and --jsonl exclude each other"));
    return check;
}

// The device that the port as given names.
QString devicePath(const QString &port)
{
    if (const std::optional<QString> digits = comNumberDigits(port))
        return SerialPort::portNameFor(digits->toInt());
    return port;
}

// What checking one port gave: its health, and the exit status of its traffic log (--log-file).
struct PortCheck
{
    PortHealth health;
    int logStatus = ExitSuccess;
};

// Checks one port, on the port's own thread: whether it answers ("v"), then its status ("z"), its clock
// ("t") and, with a reference, its parameters, stopping at the first reading that fails (a device that
// has stopped answering would make each further one wait out its time-out). Values are kept only once
// the whole run's replies are known to be in step with their commands. Each failure is told on the
// port's standard error, as any command tells its own, and kept as the reason the port is down or as
// one of its problems.
PortCheck checkPort(const CliOptions &options, const AppSettings &settings, CliOutput &output,
                    const CheckOptions &check, const std::optional<ReferenceConfig> &reference)
{
    PortCheck result;
    PortHealth &health = result.health;
    health.port = options.ports.first();
    health.path = devicePath(health.port);
    health.adapterSerial = AdapterIdentity::of(health.path).serialNumber;
    CliRun run(options, QStringLiteral("check"), output, settings);

    const auto device = run.openDevice();
    const auto versions = device ? DeviceReadings::versions(**device) : Result<DeviceVersions>(device.failure());
    if (!versions) {
        run.reportFailure(versions.failure());
        health.downReason = versions.failure();
        health.checkedAt = QDateTime::currentDateTimeUtc();
        result.logStatus = run.end(std::nullopt);
        return result;
    }
    health.up = true;
    DeviceLink &link = **device;
    const auto keepFailure = [&](const CliFailure &failure, const QString &what) {
        run.reportFailure(failure);
        health.problems.append({failure.kind, failure.within(what).message});
    };
    const auto words = DeviceReadings::status(link);
    std::optional<DeviceReadings::ClockReading> clock;
    std::optional<QList<ConfigDifference>> differences;
    if (!words) {
        keepFailure(words.failure(), QStringLiteral("status not read"));
    } else if (const auto read = DeviceReadings::clock(link); !read) {
        keepFailure(read.failure(), QStringLiteral("clock not read"));
    } else {
        clock = *read;
        if (reference) {
            const auto compared = compareDeviceWith(link, *reference);
            if (compared)
                differences = *compared;
            else
                keepFailure(compared.failure(), QStringLiteral("configuration not read"));
        }
    }
    // The run's one wait for replies out of step (compareDeviceWith has made it itself): what was read is
    // kept only when every reply of the run answered its own command.
    bool inStep = true;
    if (reference && clock) {
        inStep = differences.has_value();
    } else if (const auto doubt = link.endOfRunDoubt()) {
        keepFailure(*doubt, QStringLiteral("replies not in step with their commands"));
        inStep = false;
    }
    if (!inStep) {
        clock.reset();
    } else {
        health.hardware = versions->hardware;
        health.firmware = versions->firmware;
        if (words) {
            health.general = words->general.word;
            health.disk = words->disk.word;
        }
    }
    if (clock) {
        health.clockOffsetSeconds = clock->offsetSeconds(check.utc);
        if (!health.clockOffsetSeconds)
            health.problems.append(
                {FailureKind::ClockInvalid, QStringLiteral("the device's clock, %1 %2, names no moment of the PC's "
                                                           "time zone")
                                                .arg(clock->texts.date, clock->texts.time)});
    }
    health.differences = differences;
    health.checkedAt = QDateTime::currentDateTimeUtc();
    check.rules.apply(health);
    result.logStatus = run.end(std::nullopt);
    return result;
}

// The kind that the check's exit status stands for: that of the first thing found wrong.
FailureKind firstKind(const QList<PortHealth> &ports)
{
    for (const PortHealth &health : ports) {
        if (health.downReason)
            return health.downReason->kind;
        if (!health.problems.isEmpty())
            return health.problems.first().kind;
    }
    return FailureKind::FileUnusable; // only a traffic log failed
}

} // namespace

CommandResult runCheck(CliRun &run, const QStringList &arguments)
{
    const auto parsed = parseCheckOptions(run.options(), arguments);
    if (!parsed)
        return parsed.failure();
    const CheckOptions &check = *parsed;
    const QStringList ports = run.options().ports.isEmpty() ? QStringList{defaultPortName()} : run.options().ports;
    // One device checked twice would be reported twice, up and down at once, or "in use" by itself.
    if (const std::optional<QString> clash = portsThatClash(ports))
        return usageError(*clash);
    // Lines of JSON name their port, so the ports may share one file; text lines do not.
    if (run.options().logFile && ports.size() > 1 && !run.options().jsonLinesLog
        && !run.options().logFile->contains(QStringLiteral("{port}")))
        return usageError(
            QStringLiteral("with several ports --log-file needs {port} in the file name, or --log-format jsonl"));
    std::optional<ReferenceConfig> reference;
    if (check.referencePath) {
        // Read once, before any port: a file that cannot be used needs no device.
        auto read = readReferenceConfig(*check.referencePath, {&communicationSection(), &savingSection()}, true);
        if (!read)
            return read.failure();
        reference = std::move(*read);
        for (const QString &name : reference->skipped)
            run.report().note(
                QStringLiteral("check: %1 holds no %2 section; it is not compared").arg(*check.referencePath, name));
    }

    // Read here once: each port's own reading would go through the program's shared state from many threads.
    const AppSettings settings = run.settings();
    const CliCommand &command = *findCliCommand(QStringLiteral("check"));
    std::vector<PortCheck> found(size_t(ports.size()));
    QElapsedTimer duration;
    duration.start();
    ProgressLine progress(run.options());
    const auto showProgress = [&](qsizetype done) {
        progress.setText(QStringLiteral("check: %1 of %2 ports done").arg(done).arg(ports.size()));
    };
    showProgress(0);
    runOnThreads(
        ports,
        [&](qsizetype index, CliOutput &output) {
            CliOptions own = run.options();
            own.ports = QStringList{ports[index]};
            own.json = true; // each port's findings are gathered here and printed below, all together
            expandPortPattern(own, command, ports[index]);
            found[size_t(index)] = checkPort(own, settings, output, check, reference);
        },
        showProgress);
    const qint64 durationMs = duration.elapsed();
    QList<PortHealth> results;
    int status = ExitSuccess;
    for (const PortCheck &port : found) {
        results.append(port.health);
        status = std::max({status, port.logStatus, port.health.healthy() ? int(ExitSuccess) : int(ExitDevice)});
    }

    if (check.jsonLines)
        run.report().useJsonLines();
    QJsonArray documents;
    // The report's lines end in LF; a CSV record ends in CR LF.
    if (check.csv)
        run.report().line(CsvTable::row(PortHealth::csvHeader()) + QLatin1Char('\r'));
    for (const PortHealth &health : results) {
        documents.append(health.toJson());
        if (check.csv) {
            run.report().line(CsvTable::row(health.csvCells()) + QLatin1Char('\r'));
            continue;
        }
        for (const QString &line : health.textLines())
            run.report().line(health.port + QLatin1Char('\t') + line);
    }
    if (ports.size() == 1)
        run.report().setWholeDocument(documents.first());
    else
        run.report().setWholeDocument(documents);

    if (check.textfileFolder) {
        QString error;
        const QString text =
            PromTextfile::render(results, QDateTime::currentDateTimeUtc(), durationMs, reference.has_value());
        if (!PromTextfile::write(*check.textfileFolder, check.textfileName, text, error))
            return fileError(error);
    }
    // Every port's findings have been printed and its failures told: the status is all that is left.
    if (status == ExitSuccess)
        return std::nullopt;
    return CliFailure{ExitStatus(status), firstKind(results), QString()};
}
