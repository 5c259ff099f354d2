#include "cli/ConfigComparison.h"

#include "cli/CliRun.h"
#include "cli/ConfigAccess.h"

std::optional<ReferenceConfig> readReferenceConfig(CliRun &run, const QString &path,
                                                   const QList<const ConfigSection *> &sections, bool allAsked)
{
    const auto file = readConfigFile(run, path);
    if (!file)
        return std::nullopt;
    ReferenceConfig reference{path, {}, {}, {}};
    for (const ConfigSection *section : sections) {
        const auto &texts = (*file)[sectionIndex(*section)];
        if (texts) {
            reference.sections.append(section);
            reference.texts.append(*texts);
        } else if (allAsked) {
            reference.skipped.append(section->name);
        } else {
            run.fail(ExitUnusable, QStringLiteral("%1 holds no %2 section").arg(path, section->name));
            return std::nullopt;
        }
    }
    if (reference.sections.isEmpty()) {
        run.fail(ExitUnusable, QStringLiteral("%1 holds no configuration").arg(path));
        return std::nullopt;
    }
    return reference;
}

std::optional<QList<ConfigDifference>> compareDeviceWith(CliRun &run, DeviceLink &device,
                                                         const ReferenceConfig &reference, int *status)
{
    const auto read = readDeviceSections(run, device, reference.sections, status);
    if (!read)
        return std::nullopt;
    QList<ConfigDifference> differences;
    for (int s = 0; s < reference.sections.size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            const QString &onDevice = (*read)[s][i];
            const QString &inFile = reference.texts[s][i];
            if (onDevice != inFile)
                differences.append({&reference.sections[s]->parameters[i], onDevice, inFile});
        }
    }
    return differences;
}
