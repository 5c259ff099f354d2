#pragma once

#include "cli/CliFailure.h"
#include "cli/ConfigComparison.h"
#include "device/StatusWord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One thing that check finds wrong with a port that answered: a reading that failed, or a rule broken.
struct HealthProblem
{
    FailureKind kind;
    QString message; // "firmware 2.05 is older than 2.06"
};

// What check found on one port. A reading that could not be made is empty; why is in downReason (the
// port is down) or among the problems (it answered, then failed).
struct PortHealth
{
    QString port;          // as given with --port ("COM5" or a device path)
    QString path;          // the device behind it
    QString adapterSerial; // the USB adapter's serial number, "" when none or not USB
    bool up = false;
    std::optional<CliFailure> downReason;
    QString hardware;
    QString firmware;
    std::optional<StatusWord> general;
    std::optional<StatusWord> disk;
    std::optional<double> clockOffsetSeconds;
    std::optional<QList<ConfigDifference>> differences; // only with a reference
    QList<HealthProblem> problems;                      // readings that failed and rules broken
    QDateTime checkedAt;                                // UTC

    bool healthy() const { return up && problems.isEmpty(); }
    // Whether the port is down for this kind of reason or has a problem of this kind.
    bool has(FailureKind kind) const;

    // The port's JSON document: port, path, up, hardware, firmware, status, clock_offset_seconds,
    // config_differences, differing_parameters, problems (their messages), problem_details (kind and
    // message of each), error and error_kind (why the port is down), time, ok. Numbers as numbers; what
    // was not read is null.
    QJsonObject toJson() const;
    // The port's lines of text output, without the port in front.
    QStringList textLines() const;
    // The port's row of check --csv, and the names of its columns: port, path, adapter_serial, up,
    // hardware, firmware, general_status and disk_status (decimal), clock_offset_seconds,
    // config_differences (a count, empty without a reference), differences ("name: device \"A\",
    // reference \"B\"", separated by "; "), problems (the messages, the reason a port is down among
    // them, separated by "; "). What was not read is an empty cell.
    QStringList csvCells() const;
    static QStringList csvHeader();
};

// The rules of check. Each one given adds its problem to a port that breaks it.
struct HealthRules
{
    std::optional<QString> minFirmware; // a version such as 2.06
    std::optional<double> maxClockOffsetSeconds;

    // The numbers of a version text ("2.06", "V2.06b" gives 2 and 6): its first run of dot-separated
    // digits. Nothing when it holds no digit.
    static std::optional<QList<int>> versionParts(const QString &text);
    // Whether text may stand as a minimum version: dot-separated numbers only ("2.06").
    static bool isMinimumVersion(const QString &text);

    // Adds a problem for each rule broken, for each error bit set and for a configuration that differs
    // from the reference.
    void apply(PortHealth &health) const;
};
