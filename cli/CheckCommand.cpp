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
#include "core/SettingsLocation.h"
#include "link/SerialPort.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

struct CheckOptions
{
    HealthRules rules;
    std::optional<QString> referencePath;
    std::optional<QString> textfileFolder;
    bool jsonLines = false;
    bool utc = false;
};

// Reads check's own options, the arguments after the command; false once a usage error is reported.
bool parseCheckOptions(CliRun &run, const QStringList &arguments, CheckOptions &check)
{
    QCommandLineParser parser;
    const QCommandLineOption reference(QStringLiteral("reference"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption minFirmware(QStringLiteral("min-firmware"), QString(), QStringLiteral("V"));
    const QCommandLineOption maxOffset(QStringLiteral("max-clock-offset"), QString(), QStringLiteral("S"));
    const QCommandLineOption textfile(QStringLiteral("textfile"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption jsonLines(QStringLiteral("jsonl"));
    const QCommandLineOption utc(QStringLiteral("utc"));
    parser.addOptions({reference, minFirmware, maxOffset, textfile, jsonLines, utc});
    if (!parser.parse(QStringList{QStringLiteral("check")} + arguments)) {
        run.usage(parser.errorText());
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        run.usage(QStringLiteral("unexpected argument \"%1\"; see korva-cli check --help")
                      .arg(parser.positionalArguments().first()));
        return false;
    }
    for (const QString &name : parser.optionNames()) {
        if (parser.optionNames().count(name) > 1) {
            run.usage(QStringLiteral("option --%1 is given more than once").arg(name));
            return false;
        }
    }
    if (parser.isSet(minFirmware)) {
        const QString text = parser.value(minFirmware);
        static const QRegularExpression version(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
        if (!version.match(text).hasMatch()) {
            run.usage(QStringLiteral("--min-firmware takes a version such as 2.06, not \"%1\"").arg(text));
            return false;
        }
        check.rules.minFirmware = text;
    }
    if (parser.isSet(maxOffset)) {
        check.rules.maxClockOffsetSeconds = secondsNumber(parser.value(maxOffset));
        if (!check.rules.maxClockOffsetSeconds) {
            run.usage(QStringLiteral("--max-clock-offset takes seconds such as 5 or 0.5, not \"%1\"")
                          .arg(parser.value(maxOffset)));
            return false;
        }
    }
    if (parser.isSet(reference))
        check.referencePath = parser.value(reference);
    if (parser.isSet(textfile)) {
        check.textfileFolder = parser.value(textfile);
        if (!QFileInfo(*check.textfileFolder).isDir()) {
            run.usage(QStringLiteral("--textfile: %1 is no folder").arg(*check.textfileFolder));
            return false;
        }
    }
    check.jsonLines = parser.isSet(jsonLines);
    check.utc = parser.isSet(utc);
    if (check.jsonLines && run.options().json) {
        run.usage(QStringLiteral("--json and --jsonl exclude each other"));
        return false;
    }
    return true;
}

// The device that the port as given names.
QString devicePath(const QString &port)
{
    if (const std::optional<QString> digits = comNumberDigits(port))
        return SerialPort::portNameFor(digits->toInt());
    return port;
}

// Checks one port, on the port's own thread: whether it answers ("v"), then its status ("z"), its clock
// ("t") and, with a reference, its parameters, stopping at the first reading that fails (a device that
// has stopped answering would make each further one wait out its time-out). Values are kept only once
// the whole run's replies are known to be in step with their commands. *logStatus: whether the traffic
// log (--log-file) could be written.
PortHealth checkPort(const CliOptions &options, const AppSettings &settings, CliOutput &output,
                     const CheckOptions &check, const std::optional<ReferenceConfig> &reference, int *logStatus)
{
    PortHealth health;
    health.port = options.ports.first();
    health.path = devicePath(health.port);
    CliRun run(options, QStringLiteral("check"), output, settings);
    int status = ExitSuccess;
    // The reason of the last failure, as the run reported it.
    const auto reason = [&] {
        const QString error = run.report().document(status).value(QStringLiteral("error")).toString();
        return error.startsWith(QLatin1String("check: ")) ? error.mid(7) : error;
    };

    DeviceLink *device = run.openDevice();
    const auto versions = device ? DeviceReadings::versions(run, *device, &status) : std::nullopt;
    if (!versions) {
        health.error = reason();
        health.checkedAt = QDateTime::currentDateTimeUtc();
        *logStatus = run.finishLogFile(ExitSuccess);
        return health;
    }
    health.up = true;
    std::optional<StatusReading> words = DeviceReadings::status(run, *device, &status);
    std::optional<DeviceReadings::ClockReading> clock;
    std::optional<QList<ConfigDifference>> differences;
    if (!words) {
        health.problems.append(QStringLiteral("status not read: ") + reason());
    } else if (!(clock = DeviceReadings::clock(run, *device, &status))) {
        health.problems.append(QStringLiteral("clock not read: ") + reason());
    } else if (reference) {
        differences = compareDeviceWith(run, *device, *reference, &status);
        if (!differences)
            health.problems.append(QStringLiteral("configuration not read: ") + reason());
    }
    // The run's one wait for replies out of step (compareDeviceWith has made it itself): what was read is
    // kept only when every reply of the run answered its own command.
    bool inStep = true;
    if (reference && clock) {
        inStep = differences.has_value();
    } else if (const auto doubt = device->endOfRunDoubt()) {
        run.doubtFailure(*doubt);
        health.problems.append(QStringLiteral("replies not in step with their commands: ") + reason());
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
            health.problems.append(QStringLiteral("the device's clock, %1 %2, names no moment of the PC's time zone")
                                       .arg(clock->texts.date, clock->texts.time));
    }
    health.differences = differences;
    health.checkedAt = QDateTime::currentDateTimeUtc();
    check.rules.apply(health);
    *logStatus = run.finishLogFile(ExitSuccess);
    return health;
}

} // namespace

int runCheck(CliRun &run, const QStringList &arguments)
{
    CheckOptions check;
    if (!parseCheckOptions(run, arguments, check))
        return ExitUsage;
    const QStringList ports = run.options().ports.isEmpty() ? QStringList{defaultPortName()} : run.options().ports;
    // Lines of JSON name their port, so the ports may share one file; text lines do not.
    if (run.options().logFile && ports.size() > 1 && !run.options().jsonLinesLog
        && !run.options().logFile->contains(QStringLiteral("{port}")))
        return run.usage(
            QStringLiteral("with several ports --log-file needs {port} in the file name, or --log-format jsonl"));
    std::optional<ReferenceConfig> reference;
    if (check.referencePath) {
        // Read once, before any port: a file that cannot be used needs no device.
        reference = readReferenceConfig(run, *check.referencePath, {&communicationSection(), &savingSection()}, true);
        if (!reference)
            return ExitUnusable;
        for (const QString &name : reference->skipped)
            run.report().note(
                QStringLiteral("check: %1 holds no %2 section; it is not compared").arg(*check.referencePath, name));
    }

    // Read here once: each port's own reading would go through the program's shared state from many threads.
    const AppSettings settings = run.settings();
    const CliCommand &command = *findCliCommand(QStringLiteral("check"));
    std::vector<PortHealth> found(size_t(ports.size()));
    std::vector<int> logStatuses(size_t(ports.size()), ExitSuccess);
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
            found[size_t(index)] = checkPort(own, settings, output, check, reference, &logStatuses[size_t(index)]);
        },
        showProgress);
    const qint64 durationMs = duration.elapsed();
    const QList<PortHealth> results(found.begin(), found.end());

    bool allHealthy = true;
    QJsonArray documents;
    for (const PortHealth &health : results) {
        allHealthy = allHealthy && health.healthy();
        const QJsonObject document = health.toJson();
        documents.append(document);
        if (check.jsonLines)
            writeOut(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        else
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
        if (!PromTextfile::write(*check.textfileFolder, text, error))
            return run.fail(ExitUnusable, error);
    }
    return std::max(allHealthy ? int(ExitSuccess) : int(ExitDevice),
                    *std::max_element(logStatuses.begin(), logStatuses.end()));
}
