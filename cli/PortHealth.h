#pragma once

#include "cli/ConfigComparison.h"
#include "device/StatusWord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What check found on one port. A reading that could not be made is empty; why is in error (the port
// is down) or among the problems (it answered, then failed).
struct PortHealth
{
    QString port; // as given with --port ("COM5" or a device path)
    QString path; // the device behind it
    bool up = false;
    QString error; // why the port is down
    QString hardware;
    QString firmware;
    std::optional<StatusWord> general;
    std::optional<StatusWord> disk;
    std::optional<double> clockOffsetSeconds;
    std::optional<QList<ConfigDifference>> differences; // only with a reference
    QStringList problems;                               // readings that failed and rules broken
    QDateTime checkedAt;                                // UTC

    bool healthy() const { return up && problems.isEmpty(); }

    // The port's JSON document: port, path, up, hardware, firmware, status, clock_offset_seconds,
    // config_differences, differing_parameters, problems, error, time, ok. Numbers as numbers; what
    // was not read is null.
    QJsonObject toJson() const;
    // The port's lines of text output, without the port in front.
    QStringList textLines() const;
};

// The rules of check. Each one given adds its problem to a port that breaks it.
struct HealthRules
{
    std::optional<QString> minFirmware; // a version such as 2.06
    std::optional<double> maxClockOffsetSeconds;

    // The numbers of a version text ("2.06", "V2.06b" gives 2 and 6): its first run of dot-separated
    // digits. Nothing when it holds no digit.
    static std::optional<QList<int>> versionParts(const QString &text);

    // Adds a problem for each rule broken, for each error bit set and for a configuration that differs
    // from the reference.
    void apply(PortHealth &health) const;
};
