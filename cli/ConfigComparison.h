#pragma once

#include "cli/CliFailure.h"
#include "config/ConfigParameters.h"
#include "config/ConfigText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class DeviceLink;

// The sections of a configuration file that a device is compared with (diff, check --reference).
struct ReferenceConfig
{
    QString path;
    QList<const ConfigSection *> sections; // those the file holds, in the windows' order
    QList<SectionTexts> texts;             // their values, one entry per section
    QStringList skipped;                   // sections asked for with all that the file does not hold
};

// One parameter whose value on the device is not the file's.
struct ConfigDifference
{
    const ConfigParameter *parameter;
    QString device;
    QString file;
};

// Reads the asked sections of the file. With allAsked a section that the file does not hold is left
// out (and listed as skipped); otherwise, and when the file holds none of them, that is a failure (of
// kind FileUnusable).
Result<ReferenceConfig> readReferenceConfig(const QString &path, const QList<const ConfigSection *> &sections,
                                            bool allAsked);

// Reads the reference's sections from the device, waits out the end of the run (the values may be
// compared only once every reply is known to be in step with its command) and lists the parameters
// whose values differ, in the windows' order.
Result<QList<ConfigDifference>> compareDeviceWith(DeviceLink &device, const ReferenceConfig &reference);

// Two configuration files compared (diff FILE FILE): a difference's device value is the first file's,
// its file value the second's.
struct FileComparison
{
    QStringList compared;                // the sections both files hold, by name
    QStringList skipped;                 // those that one of them does not hold, by name
    QStringList missing;                 // for each skipped one, which file lacks it: "PATH holds no NAME section"
    QList<ConfigDifference> differences; // in the windows' order
};
FileComparison compareFiles(const std::array<QString, 2> &paths, const std::array<ConfigText::Sections, 2> &files,
                            const QList<const ConfigSection *> &sections);
