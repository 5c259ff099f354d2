/*
 * Compares configuration values as exact text, either a device against one file or two files
 * against each other. For a device, the file is first reduced to the sections it holds, and that
 * result decides which sections are read from the device. Differences point into the ConfigSection
 * objects passed in, so those must outlive the results.
 */
#include "cli/ConfigComparison.h"

#include "cli/ConfigAccess.h"

Result<ReferenceConfig> readReferenceConfig(const QString &path, const QList<const ConfigSection *> &sections,
                                            bool allAsked)
{
    const auto file = readConfigFile(path);
    if (!file)
        return file.failure();
    ReferenceConfig reference{path, {}, {}, {}};
    for (const ConfigSection *section : sections) {
        const auto &texts = (*file)[sectionIndex(*section)];
        if (texts) {
            // Sections and texts grow together, so that one index serves both lists and, later,
            // the device's values.
            reference.sections.append(section);
            reference.texts.append(*texts);
        } else if (allAsked) {
            reference.skipped.append(section->name);
        } else {
            return fileError(QStringLiteral("%1 holds no %2 section").arg(path, section->name));
        }
    }
    // Reached with nothing found only if all was asked or no section was passed in: otherwise the
    // first absent section has already returned.
    if (reference.sections.isEmpty())
        return fileError(QStringLiteral("%1 holds no configuration").arg(path));
    return reference;
}

Result<QList<ConfigDifference>> compareDeviceWith(DeviceLink &device, const ReferenceConfig &reference)
{
    const auto read = readDeviceSections(device, reference.sections);
    if (!read)
        return read.failure();
    QList<ConfigDifference> differences;
    for (int s = 0; s < reference.sections.size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            const QString &onDevice = (*read)[s][i];
            const QString &inFile = reference.texts[s][i];
            // Text is compared, not numbers: "5" and "05" would differ.
            if (onDevice != inFile)
                differences.append({&reference.sections[s]->parameters[i], onDevice, inFile});
        }
    }
    return differences;
}

FileComparison compareFiles(const std::array<QString, 2> &paths, const std::array<ConfigText::Sections, 2> &files,
                            const QList<const ConfigSection *> &sections)
{
    FileComparison comparison;
    for (const ConfigSection *section : sections) {
        const size_t s = sectionIndex(*section);
        const auto &first = files[0][s];
        const auto &second = files[1][s];
        if (!first || !second) {
            comparison.skipped.append(section->name);
            // Only one file is named: if both lack the section, first is empty and paths[0] is
            // reported.
            comparison.missing.append(
                QStringLiteral("%1 holds no %2 section").arg(paths[first ? 1 : 0], section->name));
            continue;
        }
        comparison.compared.append(section->name);
        for (int i = 0; i < SectionSize; ++i) {
            if ((*first)[i] != (*second)[i])
                comparison.differences.append({&section->parameters[i], (*first)[i], (*second)[i]});
        }
    }
    return comparison;
}
