// scan: which ports have a device behind them. Every port is probed at the same time, in this process,
// by the program's device finder (the finder reads all ports from one event loop, so the scan takes as
// long as the slowest port, whatever their number).

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/DeviceLink.h"
#include "cli/ProgressLine.h"
#include "config/ConfigParameters.h"
#include "core/AnsiText.h"
#include "core/Settings.h"
#include "link/line/SerialPort.h"
#include "link/ports/DeviceFinder.h"
#include "link/ports/PcSerialChoice.h"
#include "link/ports/PortNames.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

struct ScanTarget
{
    QString name;       // as the output names it: "COM5" or the path given
    QString path;       // the device probed: the one Com n names, or the path given
    qint16 number = 0;  // Com n; 0 for a path given
    bool given = false; // named with --port: listed even when there is no such device
};

ScanTarget comTarget(qint16 number, bool given)
{
    return {QStringLiteral("COM%1").arg(number), SerialPort::portNameFor(number), number, given};
}

// Com 1 to 16, then the ports given with --port that are not among them.
Result<QList<ScanTarget>> scanTargets(const CliOptions &options)
{
    QList<ScanTarget> targets;
    for (qint16 number = PcSerialChoice::FirstPort; number <= PcSerialChoice::LastPort; ++number)
        targets.append(comTarget(number, false));
    for (const QString &port : options.ports) {
        if (const std::optional<QString> digits = comNumberDigits(port)) {
            bool ok = false;
            const int number = digits->toInt(&ok);
            if (!ok || number < 1 || number >= 100)
                return usageError(QStringLiteral("--port: scan takes Com 1 to 99, not %1").arg(port));
            const auto known = std::find_if(targets.begin(), targets.end(),
                                            [&](const ScanTarget &target) { return target.number == number; });
            if (known != targets.end())
                known->given = true;
            else
                targets.append(comTarget(qint16(number), true));
            continue;
        }
        if (!PortNames::pathsAllowed())
            return usageError(notAComPortMessage(port));
        targets.append({port, port, 0, true});
    }
    return targets;
}

// The settings texts to try: the chosen ones, or with --baud auto each baud rate of the device's list,
// fastest first, with the chosen parity and stop bits.
Result<QStringList> settingsToTry(CliRun &run, qint16 &flowControl)
{
    // One set of settings for every port probed: the options' and the settings file's.
    PortChoice choice;
    chooseLineSettings(run.options(), run.settings(), choice);
    flowControl = choice.flowControl;
    if (!LineSettings::parse(choice.lineSettings, choice.flowControl))
        return usageError(QStringLiteral("the line settings %1 are not valid (see --baud, --parity, --stop and the "
                                         "settings file %2)")
                              .arg(choice.lineSettings, SettingsFileName));
    if (!run.options().autoBaud)
        return QStringList{choice.lineSettings};

    return DeviceFinder::fastestFirst(findParameter(QStringLiteral("baud"))->values, choice.lineSettings);
}

QString stateName(ProbeResult::Outcome outcome)
{
    switch (outcome) {
    case ProbeResult::Outcome::Answered: return QStringLiteral("answered");
    case ProbeResult::Outcome::BadReply: return QStringLiteral("bad reply");
    case ProbeResult::Outcome::NoAnswer: return QStringLiteral("no answer");
    case ProbeResult::Outcome::Unopenable: return QStringLiteral("cannot be opened");
    case ProbeResult::Outcome::Missing: break;
    }
    return QStringLiteral("no such device");
}

} // namespace

CommandResult runScan(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 0, 0))
        return failure;
    const auto targets = scanTargets(run.options());
    if (!targets)
        return targets.failure();
    qint16 flowControl = 0;
    const auto tries = settingsToTry(run, flowControl);
    if (!tries)
        return tries.failure();

    QStringList paths;
    for (const ScanTarget &target : *targets)
        paths.append(target.path);
    DeviceFinder finder(run.options().timeoutGiven ? run.options().timeoutMs : DeviceFinder::DefaultReplyLimitMs);
    ProgressLine progress(run.options());
    finder.setProgressHandler([&](int done, int total, const QString &settings) {
        progress.setText(QStringLiteral("scan: %1 of %2 ports done, trying %3").arg(done).arg(total).arg(settings));
    });
    const QList<ProbeResult> results = finder.probe(paths, *tries, flowControl);

    QJsonArray ports;
    int answered = 0;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const ProbeResult &result = results[i];
        const ScanTarget &target = (*targets)[i];
        if (result.outcome == ProbeResult::Outcome::Missing && !target.given)
            continue;
        const QString &name = target.name;
        QJsonObject port{{QStringLiteral("port"), name},
                         {QStringLiteral("path"), result.path},
                         {QStringLiteral("state"), stateName(result.outcome)}};
        QString line = name + QLatin1Char('\t') + result.path + QLatin1Char('\t');
        switch (result.outcome) {
        case ProbeResult::Outcome::Answered:
            ++answered;
            line += QStringLiteral("hardware %1\tfirmware %2\t%3")
                        .arg(result.hardware, result.firmware, result.lineSettings);
            port.insert(QStringLiteral("hardware"), result.hardware);
            port.insert(QStringLiteral("firmware"), result.firmware);
            port.insert(QStringLiteral("settings"), result.lineSettings);
            port.insert(QStringLiteral("baud"), result.lineSettings.section(QLatin1Char(','), 0, 0).toInt());
            break;
        case ProbeResult::Outcome::BadReply: {
            const QString reply = visible(AnsiText::decode(result.reply));
            line += QStringLiteral("bad reply \"%1\" at %2").arg(reply, result.lineSettings);
            port.insert(QStringLiteral("reply"), reply);
            port.insert(QStringLiteral("settings"), result.lineSettings);
            break;
        }
        case ProbeResult::Outcome::NoAnswer:
            line += run.options().autoBaud ? QStringLiteral("no answer at any baud rate")
                                           : QStringLiteral("no answer at %1").arg(result.lineSettings);
            break;
        case ProbeResult::Outcome::Unopenable:
            line += QStringLiteral("cannot be opened: ") + result.reason;
            port.insert(QStringLiteral("reason"), result.reason);
            break;
        case ProbeResult::Outcome::Missing: line += stateName(result.outcome); break;
        }
        run.report().line(line);
        ports.append(port);
    }
    run.report().set(QStringLiteral("ports"), ports);
    if (answered == 0)
        return CliFailure{ExitDevice, FailureKind::NoReply, QStringLiteral("no device answered")};
    return std::nullopt;
}
