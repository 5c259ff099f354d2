#pragma once

#include "bench/BenchEntry.h"
#include "cli/CliOptions.h"
#include "cli/ConfigComparison.h"
#include "cli/PortHealth.h"
#include "core/Settings.h"

#include <QString>
#include <QStringList>

#include <optional>

class CliOutput;

// What the bench does to every unit, the same for all of them: read once when the bench starts.
struct BenchPlan
{
    ReferenceConfig golden; // the values every unit is to hold, each one checked as writable
    QString sectionsName;   // "comm", "saving" or "all", as given
    QString operatorName;
    QString batch;
    std::optional<QString> minFirmware;
    bool clockSync = false;
    std::optional<double> maxClockOffsetSeconds; // with clockSync: off by more is set (default 2 s)
    bool utc = false;
    QStringList settingsToTry; // line settings to find each unit's rate with, in order
    qint16 flowControl = 0;
    int replyLimitMs = 0; // how long a unit may stay silent at one rate

    // Reads the golden file's sections (sectionsName "comm", "saving" or "all"), every value of them one
    // the device can be given. A section that "all" finds missing is left as the unit holds it, with a
    // line in notes. The failure, or nothing.
    std::optional<CliFailure> readGolden(const QString &path, const QString &sectionsName, QStringList &notes);
    // The settings to find each unit's rate with: the chosen ones first (options, else the settings file),
    // then every other rate of the device's list, fastest first, as the serial window's search tries them.
    std::optional<CliFailure> chooseSettingsToTry(const CliOptions &options, const AppSettings &settings);

    // The largest clock offset as typed (seconds, such as 5 or 2.5), from 1 up; nothing for anything else.
    static std::optional<double> clockOffsetLimit(const QString &text);

    // A name for the record (operator, batch): printable, on one line, of a sensible length.
    static constexpr qsizetype MaxNameLength = 100;
    static bool isRecordName(const QString &name);
};

// A unit on one port of the bench.
struct BenchTarget
{
    QString port; // as given with --port or as the port list names it
    QString path; // the device behind it, or the network line's address

    // A line to a device server (rfc2217://, tcp://) has no device file that comes and goes with the
    // unit: the bench takes its unit for plugged in from the start, and does it once.
    bool isNetworkLine() const { return path.contains(QLatin1String("://")); }
};

// Commissions the unit on target: finds its rate, reads its versions (a firmware below the minimum
// ends it there), status, clock and the golden sections' values, writes only the values that differ,
// sets the clock when asked, reads everything back and compares. The entry tells how it ended, with
// what was written even when it failed half way (a unit pulled out). Runs on a thread of its own, one
// per unit; options are the command line's and settings the settings file's, both only read.
BenchEntry commissionUnit(const BenchPlan &plan, const BenchTarget &target, const CliOptions &options,
                          const AppSettings &settings, CliOutput &output);
