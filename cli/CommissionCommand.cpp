// commission: the bench on which units are configured, checked and recorded one after another as they
// are plugged in, several at once.

#include "bench/BenchRecord.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/CommissionBench.h"
#include "cli/ConfigAccess.h"
#include "cli/MultiPort.h"
#include "cli/PortChoice.h"
#include "cli/ProgressLine.h"
#include "core/LineValue.h"
#include "link/ports/DeviceFinder.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonArray>

namespace {

// What the command itself needs from its arguments. The rest goes straight into the BenchPlan,
// which parseCommissionOptions fills alongside.
struct CommissionOptions
{
    QString goldenPath;
    QString sections = QStringLiteral("all");
    bool once = false;
    QStringList records;
};

// A name for the record (--operator, --batch).
std::optional<CliFailure> nameProblem(const QString &option, const QString &name)
{
    if (BenchPlan::isRecordName(name))
        return std::nullopt;
    return usageError(QStringLiteral("--%1 takes a name of at most %2 characters without control characters")
                          .arg(option)
                          .arg(BenchPlan::MaxNameLength));
}

// Returns the first problem found as a usage error. The plan may be half filled by then, so the
// caller must drop it, as runCommission does.
Result<CommissionOptions> parseCommissionOptions(const QStringList &arguments, BenchPlan &plan)
{
    QCommandLineParser parser;
    // In this mode -once means --once; by default the parser would read it as the four short
    // options o, n, c and e.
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
    // QCommandLineParser skips the first entry as the program's name, so without the word put in
    // front the first real argument would be lost. parse() leaves the reporting of a bad option to
    // this function, where process() would end the program.
    if (!parser.parse(QStringList{QStringLiteral("commission")} + arguments))
        return usageError(parser.errorText() + QStringLiteral("; see korva-cli commission --help"));
    // optionNames() holds a name once per occurrence: --batch A --batch B counts 2 and is refused,
    // where value() would quietly take B. Only --record may be repeated.
    for (const QString &name : parser.optionNames()) {
        if (name != QLatin1String("record") && parser.optionNames().count(name) > 1)
            return usageError(QStringLiteral("option --%1 is given more than once").arg(name));
    }
    const QStringList positional = parser.positionalArguments();
    // One argument is the golden file, a second names the sections. The check also keeps
    // positional[0] below within the list.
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
        plan.maxClockOffsetSeconds = BenchPlan::clockOffsetLimit(parser.value(maxOffset));
        if (!plan.maxClockOffsetSeconds)
            return usageError(QStringLiteral("--max-clock-offset takes seconds from 1 up, such as 5 or 2.5, not \"%1\"")
                                  .arg(parser.value(maxOffset)));
    }
    options.records = parser.values(record);
    // A path given twice is refused because each entry is appended to every record, which would
    // put each unit into that file twice.
    for (const QString &path : options.records) {
        if (!BenchRecord::formatOf(path))
            return usageError(QStringLiteral("--record takes a file ending in .csv or .jsonl, not \"%1\"").arg(path));
        if (options.records.count(path) > 1)
            return usageError(QStringLiteral("--record %1 is given more than once").arg(path));
    }
    return options;
}

// "PASS<TAB>PORT<TAB>adapter SERIAL<TAB>hardware H<TAB>firmware F<TAB>WHAT<TAB>SECONDS s".
QString unitLine(const BenchEntry &entry)
{
    // A dash keeps the column filled when a value is not known, so that a reader can still tell
    // the columns apart.
    const auto known = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    return QStringLiteral("%1\t%2\tadapter %3\thardware %4\tfirmware %5\t%6\t%7 s\n")
        .arg(entry.result(), entry.port, known(entry.adapterSerial), known(entry.hardware), known(entry.firmware),
             entry.outcome())
        .arg(entry.durationSeconds, 0, 'f', 1);
}

// Runs the bench until it ends, printing a line per unit as it ends and the counts at the foot of a
// terminal. The exit status: 0 when every unit passed, 1 when one failed or none was found, 3 when a
// record could not be written.
int runBench(CommissionBench &bench, const CliOptions &options)
{
    // The bench queues the units' lines to the main thread, so nothing is printed from a unit's
    // own thread. The port in front tells apart units that work at the same time.
    QObject::connect(&bench, &CommissionBench::unitSaid, &bench, [](const QString &port, const QString &line) {
        writeErr(port + QLatin1Char('\t') + line + QLatin1Char('\n'));
    });
    // Results alone go to writeOut; warnings and notices go to writeErr. Testing json is enough
    // here, since runCommission lets it through only together with jsonLines.
    QObject::connect(&bench, &CommissionBench::unitEnded, &bench, [&options](const BenchEntry &entry) {
        writeOut(options.json ? QString::fromUtf8(entry.toJsonLine()) + QLatin1Char('\n') : unitLine(entry));
    });
    QObject::connect(&bench, &CommissionBench::unitRemoved, &bench, [](const QString &port) {
        writeErr(QStringLiteral("%1\tunit removed; waiting for the next one\n").arg(port));
    });
    QObject::connect(&bench, &CommissionBench::recordFailed, &bench, [](const QString &message) {
        writeErr(QStringLiteral("korva-cli: commission: %1\n").arg(message));
    });
    {
        // The counts at the foot of a terminal, gone before the last line.
        ProgressLine progress(options);
        const auto showCounts = [&] {
            progress.setText(QStringLiteral("commission: %1 passed, %2 failed, %3 working")
                                 .arg(bench.passed())
                                 .arg(bench.failed())
                                 .arg(bench.working()));
        };
        // With progress as the context object the connection goes when progress is destroyed at
        // the end of the block, so showCounts cannot run on a line that is gone.
        QObject::connect(&bench, &CommissionBench::countsChanged, &progress, showCounts);
        QEventLoop ended;
        // quit() lets exec() return only after the handler under way. This matters when a record
        // fails with no other unit working: ended() then comes from within record(), and the
        // unitEnded and countsChanged that onUnitEnded emits after it still find progress alive.
        QObject::connect(&bench, &CommissionBench::ended, &ended, &QEventLoop::quit);
        showCounts();
        // start() only queues the first look, even with --once, so ended() cannot come before
        // exec(). A quit() before exec() would be lost, and the loop would wait for an end already
        // past.
        bench.start();
        ended.exec();
    }
    writeErr(QStringLiteral("commission: %1 passed, %2 failed\n").arg(bench.passed()).arg(bench.failed()));
    // Tested before the counts, because every unit may have passed and the batch still lack an
    // entry.
    if (bench.recordError())
        return ExitUnusable;
    // A bench that did no unit also has no failed one, so without this test it would end as a
    // success.
    if (bench.passed() + bench.failed() == 0) {
        writeErr(QStringLiteral("korva-cli: commission: no unit was found on the ports watched\n"));
        return ExitDevice;
    }
    return bench.failed() == 0 ? ExitSuccess : ExitDevice;
}

} // namespace

// Builds the plan in steps, each of which can end the command before a bench exists: options,
// clashing ports, golden file, settings to try. The bench copies the plan, so it must be complete
// before the bench is constructed.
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
    QStringList notes;
    if (auto failure = plan.readGolden(options->goldenPath, options->sections, notes))
        return failure;
    for (const QString &note : std::as_const(notes))
        run.report().note(QStringLiteral("commission: ") + note);
    if (auto failure = plan.chooseSettingsToTry(run.options(), run.settings()))
        return failure;

    CommissionBench bench(plan, run.options(), run.settings(), options->once);
    QString error;
    // Opened before the first look, so that a record that cannot be opened ends the command while
    // no unit has been touched. The error already names the file.
    if (!bench.openRecords(options->records, error))
        return fileError(error);
    const int status = runBench(bench, run.options());
    // Each unit's object has been printed as it ended: nothing is left to print at the end.
    run.report().setWholeDocument(QJsonArray());
    if (status == ExitSuccess)
        return std::nullopt;
    // Each unit's line and the bench's end have told what went wrong.
    return CliFailure{ExitStatus(status), status == ExitUnusable ? FailureKind::FileUnusable : FailureKind::Refused,
                      QString()};
}
