// commission: the bench on which units are configured, checked and recorded one after another as they
// are plugged in, several at once.

#include "bench/BenchRecord.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/CommissionBench.h"
#include "cli/ConfigAccess.h"
#include "cli/MultiPort.h"
#include "cli/PortChoice.h"
#include "core/LineValue.h"
#include "link/ports/DeviceFinder.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

struct CommissionOptions
{
    QString goldenPath;
    QString sections = QStringLiteral("all");
    bool once = false;
    QStringList records;
};

// A name for the record (--operator, --batch): printable, on one line, of a sensible length.
std::optional<CliFailure> nameProblem(const QString &option, const QString &name)
{
    constexpr qsizetype MaxNameLength = 100;
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    if (name.size() > MaxNameLength || name.contains(control))
        return usageError(QStringLiteral("--%1 takes a name of at most %2 characters without control characters")
                              .arg(option)
                              .arg(MaxNameLength));
    return std::nullopt;
}

Result<CommissionOptions> parseCommissionOptions(const QStringList &arguments, BenchPlan &plan)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption once(QStringLiteral("once"));
    const QCommandLineOption operatorName(QStringLiteral("operator"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption batch(QStringLiteral("batch"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption minFirmware(QStringLiteral("min-firmware"), QString(), QStringLiteral("V"));
    const QCommandLineOption clockSync(QStringLiteral("clock-sync"));
    const QCommandLineOption maxOffset(QStringLiteral("max-clock-offset"), QString(), QStringLiteral("S"));
    const QCommandLineOption utc(QStringLiteral("utc"));
    const QCommandLineOption record(QStringLiteral("record"), QString(), QStringLiteral("FILE"));
    parser.addOptions({once, operatorName, batch, minFirmware, clockSync, maxOffset, utc, record});
    if (!parser.parse(QStringList{QStringLiteral("commission")} + arguments))
        return usageError(parser.errorText() + QStringLiteral("; see korva-cli commission --help"));
    for (const QString &name : parser.optionNames()) {
        if (name != QLatin1String("record") && parser.optionNames().count(name) > 1)
            return usageError(QStringLiteral("option --%1 is given more than once").arg(name));
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() || positional.size() > 2)
        return usageError(
            (positional.isEmpty() ? QStringLiteral("missing argument") : QStringLiteral("too many arguments"))
            + QStringLiteral("; see korva-cli commission --help"));
    CommissionOptions options;
    options.goldenPath = positional[0];
    options.sections = positional.value(1, options.sections);
    options.once = parser.isSet(once);
    plan.operatorName = parser.value(operatorName);
    plan.batch = parser.value(batch);
    for (const auto &[option, name] :
         {std::pair{QStringLiteral("operator"), plan.operatorName}, std::pair{QStringLiteral("batch"), plan.batch}}) {
        if (auto problem = nameProblem(option, name))
            return *problem;
    }
    if (parser.isSet(minFirmware)) {
        if (!HealthRules::isMinimumVersion(parser.value(minFirmware)))
            return usageError(QStringLiteral("--min-firmware takes a version such as 2.06, not \"%1\"")
                                  .arg(parser.value(minFirmware)));
        plan.minFirmware = parser.value(minFirmware);
    }
    plan.clockSync = parser.isSet(clockSync);
    plan.utc = parser.isSet(utc);
    if (parser.isSet(maxOffset)) {
        // The device is set in whole seconds: a tighter bound could never be met.
        plan.maxClockOffsetSeconds = secondsNumber(parser.value(maxOffset));
        if (!plan.maxClockOffsetSeconds || *plan.maxClockOffsetSeconds < 1)
            return usageError(QStringLiteral("--max-clock-offset takes seconds from 1 up, such as 5 or 2.5, not \"%1\"")
                                  .arg(parser.value(maxOffset)));
    }
    options.records = parser.values(record);
    for (const QString &path : options.records) {
        if (!BenchRecord::formatOf(path))
            return usageError(QStringLiteral("--record takes a file ending in .csv or .jsonl, not \"%1\"").arg(path));
        if (options.records.count(path) > 1)
            return usageError(QStringLiteral("--record %1 is given more than once").arg(path));
    }
    return options;
}

// The golden file's sections, every value of them one the device can be given.
std::optional<CliFailure> readGolden(CliRun &run, const CommissionOptions &options, BenchPlan &plan)
{
    const auto asked = sectionsArgument(options.sections);
    if (!asked)
        return asked.failure();
    auto golden = readReferenceConfig(options.goldenPath, *asked, options.sections == QLatin1String("all"));
    if (!golden)
        return golden.failure();
    for (const QString &name : golden->skipped)
        run.report().note(
            QStringLiteral("commission: %1 holds no %2 section; it is left as it is").arg(options.goldenPath, name));
    for (qsizetype s = 0; s < golden->sections.size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            if (const auto problem = valueProblem(golden->sections[s]->parameters[i], golden->texts[s][i]))
                return fileError(QStringLiteral("%1: %2; no unit commissioned").arg(options.goldenPath, *problem));
        }
    }
    plan.golden = std::move(*golden);
    plan.sectionsName = options.sections;
    return std::nullopt;
}

// The settings to find each unit's rate with: the chosen ones first (options, else the settings file),
// then every other rate of the device's list, fastest first, as the serial window's search tries them.
std::optional<CliFailure> chooseSettingsToTry(CliRun &run, BenchPlan &plan)
{
    PortChoice choice;
    chooseLineSettings(run.options(), run.settings(), choice);
    if (!LineSettings::parse(choice.lineSettings, choice.flowControl))
        return usageError(QStringLiteral("the line settings %1 are not valid (see --baud, --parity, --stop and the "
                                         "settings file %2)")
                              .arg(choice.lineSettings, SettingsFileName));
    QStringList others = findParameter(QStringLiteral("baud"))->values;
    others.removeAll(choice.lineSettings.section(QLatin1Char(','), 0, 0));
    plan.settingsToTry = QStringList{choice.lineSettings} + DeviceFinder::fastestFirst(others, choice.lineSettings);
    plan.flowControl = choice.flowControl;
    plan.replyLimitMs = run.options().timeoutGiven ? run.options().timeoutMs : DeviceFinder::DefaultReplyLimitMs;
    return std::nullopt;
}

} // namespace

CommandResult runCommission(CliRun &run, const QStringList &arguments)
{
    if (run.options().json && !run.options().jsonLines)
        return usageError(QStringLiteral("commission prints a line per unit as it ends: --jsonl prints each as "
                                         "a JSON object, --json cannot"));
    BenchPlan plan;
    const auto options = parseCommissionOptions(arguments, plan);
    if (!options)
        return options.failure();
    if (const auto clash = portsThatClash(run.options().ports))
        return usageError(*clash);
    if (auto failure = readGolden(run, *options, plan))
        return failure;
    if (auto failure = chooseSettingsToTry(run, plan))
        return failure;

    CommissionBench bench(plan, run.options(), run.settings(), options->once);
    QString error;
    if (!bench.openRecords(options->records, error))
        return fileError(error);
    const int status = bench.run();
    // Each unit's object has been printed as it ended: nothing is left to print at the end.
    run.report().setWholeDocument(QJsonArray());
    if (status == ExitSuccess)
        return std::nullopt;
    // Each unit's line and the bench's end have told what went wrong.
    return CliFailure{ExitStatus(status), status == ExitUnusable ? FailureKind::FileUnusable : FailureKind::Refused,
                      QString()};
}
