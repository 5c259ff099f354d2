/*
 * Commissions one unit of a batch: finds the rate it answers at, checks its firmware, makes it
 * hold the golden configuration, sees to its clock and proves the result by reading back. The plan
 * is filled first, from the golden file, the options and the settings, and is only read while a
 * unit is worked on. Each step returns false once it has put its failure into the unit's entry,
 * and the chain of steps stops there. The steps share that entry and the values read before
 * writing, so their order matters: the writes and the clock check both use what the first reading
 * left behind.
 */
#include "cli/BenchUnit.h"

#include "cli/CliRun.h"
#include "cli/ClockSync.h"
#include "cli/ConfigAccess.h"
#include "cli/DeviceReadings.h"
#include "cli/ParameterWrites.h"
#include "cli/PortChoice.h"
#include "core/AnsiText.h"
#include "core/LineValue.h"
#include "link/ports/AdapterIdentity.h"
#include "link/ports/DeviceFinder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// The values of the golden sections as the records keep them: by section, as show gives them.
QJsonObject sectionValues(const ReferenceConfig &golden, const QList<SectionTexts> &texts)
{
    QJsonObject values;
    for (qsizetype s = 0; s < golden.sections.size(); ++s)
        values.insert(golden.sections[s]->name, sectionObject(*golden.sections[s], texts[s]));
    return values;
}

// One unit's work, step by step; each step that fails ends it with the failure kept in the entry.
class UnitWork
{
public:
    // Keeps references only: the plan, the target and the entry must outlive this object, and each
    // step's results land directly in the caller's entry.
    UnitWork(const BenchPlan &plan, const BenchTarget &target, BenchEntry &entry)
        : m_plan(plan), m_target(target), m_entry(entry)
    {
    }

    // Ends the unit as failed. A unit whose device has gone from the system was pulled out: said so
    // first, with what had been written by then.
    void fail(const CliFailure &failure)
    {
        m_entry.passed = false;
        m_entry.kind = kindName(failure.kind);
        m_entry.reason = failure.message;
        // Looks for the device's path in the file system to tell a pulled-out unit from a port
        // that merely failed. A network line is left out, since its path is no such entry and its
        // absence would prove nothing.
        if (failure.kind == FailureKind::PortUnusable && !m_target.isNetworkLine() && !QFileInfo::exists(m_target.path))
            m_entry.reason = QStringLiteral("pulled out during the work (%1): %2")
                                 .arg(m_entry.written.isEmpty()
                                          ? QStringLiteral("nothing written")
                                          : QStringLiteral("written: ") + m_entry.written.join(QLatin1Char(' ')),
                                      failure.message);
    }

    // The unit's rate, found as the serial window's search finds it; its versions come with it.
    bool findRate()
    {
        DeviceFinder finder(m_plan.replyLimitMs);
        // One path is probed, so one result is expected; value(0) gives a default result instead
        // of reading past the end should the list be empty.
        const ProbeResult found = finder.probe({m_target.path}, m_plan.settingsToTry, m_plan.flowControl).value(0);
        switch (found.outcome) {
        case ProbeResult::Outcome::Answered:
            m_entry.lineSettings = found.lineSettings;
            m_entry.hardware = found.hardware;
            m_entry.firmware = found.firmware;
            return true;
        case ProbeResult::Outcome::NoAnswer:
            fail({ExitDevice, FailureKind::NoReply, QStringLiteral("no answer at any baud rate")});
            break;
        case ProbeResult::Outcome::BadReply:
            fail({ExitDevice, FailureKind::BadReply,
                  QStringLiteral("no reply that makes sense at any baud rate (last \"%1\" at %2)")
                      .arg(visible(AnsiText::decode(found.reply)), found.lineSettings)});
            break;
        case ProbeResult::Outcome::Unopenable:
            fail({ExitUnusable, FailureKind::PortUnusable, QStringLiteral("cannot be opened: ") + found.reason});
            break;
        case ProbeResult::Outcome::Missing:
            fail({ExitUnusable, FailureKind::PortUnusable,
                  QStringLiteral("the port was gone before the unit answered")});
            break;
        }
        return false;
    }

    // Compares the version that findRate() put into the entry with the plan's minimum, so it must
    // run after it. It comes before the unit is opened for writing, which is why its failure can
    // say that nothing was written. Without a minimum every version passes.
    bool firmwareAccepted()
    {
        if (!m_plan.minFirmware)
            return true;
        PortHealth health;
        health.up = true;
        health.firmware = m_entry.firmware;
        // The health rules are borrowed for their firmware check alone. The clock limit is left
        // out because the clock has not been read at this point.
        HealthRules{.minFirmware = m_plan.minFirmware, .maxClockOffsetSeconds = std::nullopt}.apply(health);
        if (health.problems.isEmpty())
            return true;
        fail({ExitDevice, health.problems.first().kind,
              health.problems.first().message + QStringLiteral("; nothing written")});
        return false;
    }

    // Status words, clock and the values held before: read before anything is written.
    bool readBefore(DeviceLink &device)
    {
        const auto words = DeviceReadings::status(device);
        if (!words)
            return failed(words.failure().within(QStringLiteral("status not read")));
        const auto offset = ClockSync::measureOffset(device, m_plan.utc);
        if (!offset)
            return failed(offset.failure().within(QStringLiteral("clock not read")));
        const auto before = readDeviceSections(device, m_plan.golden.sections);
        if (!before)
            return failed(before.failure().within(QStringLiteral("configuration not read")));
        // Filled in only once all three readings have succeeded: a unit that fails in the middle
        // keeps none of them in its entry.
        m_entry.generalStatus = words->general.word->value();
        m_entry.diskStatus = words->disk.word->value();
        m_entry.clockOffsetBefore = *offset;
        m_entry.before = sectionValues(m_plan.golden, *before);
        m_before = *before;
        return true;
    }

    // Writes the golden values that the unit does not hold yet, in the windows' order.
    bool writeDifferences(DeviceLink &device)
    {
        // Relies on m_before having the golden file's order of sections and parameters, so that
        // the same [s][i] names the same parameter in both. A unit that already holds everything
        // yields an empty list.
        QList<ParameterWrite> writes;
        for (qsizetype s = 0; s < m_plan.golden.sections.size(); ++s) {
            for (int i = 0; i < SectionSize; ++i) {
                if (m_before[s][i] != m_plan.golden.texts[s][i])
                    writes.append({&m_plan.golden.sections[s]->parameters[i], m_plan.golden.texts[s][i]});
            }
        }
        const WriteOutcome outcome = writeParameters(device, writes);
        // Stored before the failure is looked at: fail() names the written parameters when the
        // unit was pulled out, and a write that broke off halfway must still show in the entry.
        m_entry.written = outcome.written;
        m_entry.uncertain = outcome.uncertain;
        if (outcome.failure)
            return failed(*outcome.failure);
        return true;
    }

    // With --clock-sync a clock further off than allowed is set; without it, such a clock fails the unit.
    bool clockInStep(DeviceLink &device)
    {
        const double limit = m_plan.maxClockOffsetSeconds.value_or(DefaultClockLimitSeconds);
        // Needs a successful readBefore(), which sets this offset; it is dereferenced without a
        // test.
        double after = *m_entry.clockOffsetBefore;
        if (m_plan.clockSync && std::abs(after) > limit) {
            const auto set = ClockSync::setFromPcClock(device, m_plan.utc);
            if (!set)
                return failed(set.failure().within(QStringLiteral("clock not set")));
            m_entry.clockSet = true;
            // The offset left after setting is held to the same limit below. With the default
            // limit of 2, an offset of -3.5 s leads to setting the clock; if 0.4 s remains the
            // unit passes, if 2.5 s remains it fails.
            after = *set;
        }
        m_entry.clockOffsetAfter = after;
        // With neither clock setting nor a limit asked for, the offset is only recorded: a clock
        // an hour off does not fail the unit.
        if ((m_plan.clockSync || m_plan.maxClockOffsetSeconds) && std::abs(after) > limit)
            return failed({ExitDevice, FailureKind::ClockOffset,
                           QStringLiteral("clock off by %1 s, more than %2 s").arg(after, 0, 'f', 3).arg(limit)});
        return true;
    }

    // Every golden value read back: the device's word that it took a value is not enough.
    bool readBack(DeviceLink &device)
    {
        const auto after = readDeviceSections(device, m_plan.golden.sections);
        if (!after)
            return failed(after.failure().within(QStringLiteral("configuration not read back")));
        // Recorded before the comparison, so that the entry of a unit that fails here still shows
        // what it held.
        m_entry.after = sectionValues(m_plan.golden, *after);
        // Compares all golden values, also those that were not written because they already
        // matched. The first difference ends the unit.
        for (qsizetype s = 0; s < m_plan.golden.sections.size(); ++s) {
            for (int i = 0; i < SectionSize; ++i) {
                if ((*after)[s][i] != m_plan.golden.texts[s][i])
                    return failed({ExitDevice, FailureKind::ValueNotTaken,
                                   QStringLiteral("%1 reads \"%2\" after writing \"%3\"")
                                       .arg(m_plan.golden.sections[s]->parameters[i].name, visible((*after)[s][i]),
                                            visible(m_plan.golden.texts[s][i]))});
            }
        }
        return true;
    }

    // Within this the device's clock counts as right when the bench is not told otherwise.
    static constexpr double DefaultClockLimitSeconds = 2;

private:
    // Lets a step record its failure and stop in a single return statement.
    bool failed(const CliFailure &failure)
    {
        fail(failure);
        return false;
    }

    const BenchPlan &m_plan;
    const BenchTarget &m_target;
    BenchEntry &m_entry;
    QList<SectionTexts> m_before;
};

} // namespace

// The plan takes the new golden values only at the end, so a failure leaves the earlier ones in
// place. Notes on skipped sections may have been added by then all the same.
std::optional<CliFailure> BenchPlan::readGolden(const QString &path, const QString &sections, QStringList &notes)
{
    const auto asked = sectionsArgument(sections);
    if (!asked)
        return asked.failure();
    auto read = readReferenceConfig(path, *asked, sections == QLatin1String("all"));
    if (!read)
        return read.failure();
    for (const QString &name : read->skipped)
        notes.append(QStringLiteral("%1 holds no %2 section; it is left as it is").arg(path, name));
    // Checks every value before any unit is touched, so that a bad one cannot stop a batch halfway
    // through its writes.
    for (qsizetype s = 0; s < read->sections.size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            if (const auto problem = valueProblem(read->sections[s]->parameters[i], read->texts[s][i]))
                return fileError(QStringLiteral("%1: %2; no unit commissioned").arg(path, *problem));
        }
    }
    golden = std::move(*read);
    sectionsName = sections;
    return std::nullopt;
}

// Puts the chosen settings first and the other rates after them, so that a unit already at the
// expected rate is found at the first try.
std::optional<CliFailure> BenchPlan::chooseSettingsToTry(const CliOptions &options, const AppSettings &settings)
{
    PortChoice choice;
    chooseLineSettings(options, settings, choice);
    // Parsed only as a test; the text itself is what is kept.
    if (!LineSettings::parse(choice.lineSettings, choice.flowControl))
        return usageError(QStringLiteral("the line settings %1 are not valid (see --baud, --parity, --stop and the "
                                         "settings file %2)")
                              .arg(choice.lineSettings, SettingsFileName));
    QStringList others = findParameter(QStringLiteral("baud"))->values;
    // The rate is the part before the first comma. If it is 9600, then 9600 leaves the list of
    // others and is not tried twice.
    others.removeAll(choice.lineSettings.section(QLatin1Char(','), 0, 0));
    settingsToTry = QStringList{choice.lineSettings} + DeviceFinder::fastestFirst(others, choice.lineSettings);
    flowControl = choice.flowControl;
    replyLimitMs = options.timeoutGiven ? options.timeoutMs : DeviceFinder::DefaultReplyLimitMs;
    return std::nullopt;
}

// Gives nothing for text that is no number of seconds and for anything below 1: "0.5" is refused,
// "1" is accepted.
std::optional<double> BenchPlan::clockOffsetLimit(const QString &text)
{
    // The device is set in whole seconds: a tighter bound could never be met.
    const std::optional<double> seconds = secondsNumber(text);
    if (!seconds || *seconds < 1)
        return std::nullopt;
    return seconds;
}

// Accepts an empty name; a tab, a line break or another ASCII control character rules a name out.
bool BenchPlan::isRecordName(const QString &name)
{
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    return name.size() <= MaxNameLength && !name.contains(control);
}

// Returns an entry whether the unit passed or failed; the failure is in the entry, not in a
// separate result.
BenchEntry commissionUnit(const BenchPlan &plan, const BenchTarget &target, const CliOptions &options,
                          const AppSettings &settings, CliOutput &output)
{
    QElapsedTimer took;
    took.start();
    BenchEntry entry;
    entry.operatorName = plan.operatorName;
    entry.batch = plan.batch;
    entry.golden = plan.golden.path;
    entry.sections = plan.sectionsName;
    entry.port = target.port;
    entry.path = target.path;
    // Looked up before the work starts, so that a unit pulled out later still has its adapter in
    // the entry.
    const AdapterIdentity adapter = AdapterIdentity::of(target.path);
    entry.adapterSerial = adapter.serialNumber;
    entry.adapterName = adapter.stableName.isEmpty() ? adapter.description : adapter.stableName;

    UnitWork work(plan, target, entry);
    if (work.findRate() && work.firmwareAccepted()) {
        CliOptions own = options;
        own.ports = QStringList{target.port};
        // Opens the unit at the rate the search found, which may differ from the one in the
        // options. The change is made in a copy, so the next unit starts from the caller's options
        // again.
        own.baud = entry.lineSettings.section(QLatin1Char(','), 0, 0);
        own.json = true; // the run prints nothing of its own: the bench prints one line per unit
        CliRun run(own, QStringLiteral("commission"), output, settings);
        const auto device = run.openDevice();
        if (!device)
            work.fail(device.failure());
        else if (work.readBefore(**device) && work.writeDifferences(**device) && work.clockInStep(**device)
                 && work.readBack(**device))
            entry.passed = true;
        run.end(std::nullopt); // tells a traffic log (--log-file) that could not be written
    }
    // Covers the rate search as well as the work: 12345 ms becomes 12.345. The time stored next to
    // it is the end of the work, in UTC.
    entry.durationSeconds = double(took.elapsed()) / 1000;
    entry.time = QDateTime::currentDateTimeUtc();
    return entry;
}
