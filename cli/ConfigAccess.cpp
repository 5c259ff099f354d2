/*
 * Turns section names into lists of sections, reads the values of those sections from a device or
 * a file, shapes them as JSON and stores them in a record file. Lists of sections and of texts run
 * in parallel: texts[i] belongs to sections[i], and a value's position within it is its
 * parameter's position in the section. Reading from a device checks each reply as it arrives and
 * then the run as a whole, and hands out no value until both have passed.
 */
#include "cli/ConfigAccess.h"

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "config/ConfigFile.h"
#include "config/ConfigSequence.h"

#include <algorithm>

namespace {

// Reads the section from the device. A value is taken only from a reply that can be believed and only
// when it fits its parameter's definition; even so, it may be used only once the whole run's replies
// have been found in step with its commands (readDeviceSections).
Result<SectionTexts> readDeviceSection(DeviceLink &device, const ConfigSection &section)
{
    SectionTexts texts;
    std::optional<CliFailure> doubt;
    // Judges the reply just received: its value against the parameter's definition, then the reply
    // as a whole, which should carry one field. Each call overwrites doubt, so no reason is left
    // over from an earlier reply.
    const auto believe = [&](int position) {
        auto problem = valueProblem(section.parameters[position], ConfigSequence::replyValue(device.exchange().last()));
        if (problem)
            problem = device.lastReplyShown() + QStringLiteral(": ") + *problem;
        doubt = device.fieldsReplyDoubt(1, problem);
        return !doubt;
    };
    const int read = ConfigSequence::readSection(
        device.exchange(), section, [&](int position, const QString &value) { texts[position] = value; }, believe);
    // The count of values read is also the place of the one that failed: after 3 good values,
    // parameters[3] is named. When believe left no doubt, the exchange itself failed and the
    // device's last failure is the reason.
    if (read < SectionSize)
        return doubt.value_or(device.lastFailure())
            .within(QStringLiteral("cannot read %1").arg(section.parameters[read].name));
    return texts;
}

} // namespace

std::optional<Sections> sectionsNamed(const QString &name)
{
    if (name == QLatin1String("comm"))
        return Sections{&communicationSection()};
    if (name == QLatin1String("saving"))
        return Sections{&savingSection()};
    if (name == QLatin1String("all"))
        return Sections{&communicationSection(), &savingSection()};
    return std::nullopt;
}

Result<Sections> sectionsArgument(const QString &name)
{
    if (auto sections = sectionsNamed(name))
        return *sections;
    return usageError(QStringLiteral("\"%1\" is no section; write comm, saving or all").arg(name));
}

QStringList allParameterNames()
{
    QStringList names;
    for (const ConfigSection *section : allSections()) {
        for (const ConfigParameter &parameter : section->parameters)
            names << parameter.name;
    }
    return names;
}

size_t sectionIndex(const ConfigSection &section)
{
    // Compares addresses, not contents: the section must be the very object listed in
    // allSections(). A copy would give the size of the list, an index past its end.
    return size_t(std::find(allSections().begin(), allSections().end(), &section) - allSections().begin());
}

std::optional<CliFailure> writeReplyDoubt(DeviceLink &device)
{
    return device.fieldsReplyDoubt(0); // a write's reply carries no field
}

std::optional<CliFailure> endOfRunFailure(DeviceLink &device, const QString &failed)
{
    if (const auto doubt = device.endOfRunDoubt())
        return doubt->within(failed);
    return std::nullopt;
}

Result<QList<SectionTexts>> readDeviceSections(DeviceLink &device, const Sections &sections)
{
    QList<SectionTexts> texts;
    for (const ConfigSection *section : sections) {
        const auto sectionTexts = readDeviceSection(device, *section);
        if (!sectionTexts)
            return sectionTexts.failure();
        texts.append(*sectionTexts);
    }
    // Each reply has passed its own check by now, yet a failure here still drops the texts of all
    // the sections.
    if (const auto failure = endOfRunFailure(device, QStringLiteral("no value read can be believed")))
        return *failure;
    return texts;
}

Result<ConfigText::Sections> readConfigFile(const QString &path)
{
    ConfigValues::FileRead read = ConfigValues::readFile(path);
    if (read.error)
        return fileError(*read.error);
    return read.sections;
}

QJsonValue jsonValue(const ConfigParameter &parameter, const QString &text)
{
    // A whole number written as the device writes one: digits, without sign or leading zero.
    const auto plainNumber = [](const QString &candidate) {
        // The number written back must equal the text: "9600" does, while "09600" would come back
        // as "9600" and so stays text.
        const std::optional<int> number = decimalNumber(candidate);
        return number && QString::number(*number) == candidate ? number : std::nullopt;
    };
    // The parameter's definition decides, not the value at hand, so a free text that happens to
    // read 12 stays a string. A fixed list is numeric only when all its values are plain numbers.
    const bool numeric = parameter.range
                         || (parameter.kind == ParameterKind::FixedTexts
                             && std::all_of(parameter.values.cbegin(), parameter.values.cend(),
                                            [&](const QString &value) { return plainNumber(value).has_value(); }));
    if (const std::optional<int> number = plainNumber(text); numeric && number)
        return *number;
    return text;
}

QJsonObject sectionObject(const ConfigSection &section, const SectionTexts &texts)
{
    QJsonObject object;
    for (int i = 0; i < SectionSize; ++i)
        object.insert(section.parameters[i].jsonKey(), jsonValue(section.parameters[i], texts[i]));
    return object;
}

SaveResult saveSections(const QString &path, const Sections &sections, const QList<SectionTexts> &texts)
{
    SaveResult result;
    bool fileFailed = false;
    for (int s = 0; s < sections.size(); ++s) {
        const ConfigSection &section = *sections[s];
        // Once a section has failed, the file is not written again: the empty result sends the
        // parameters of the sections after it to notSaved. Sections written before the failure
        // stay reported as saved.
        const ConfigFile::WriteResult written =
            fileFailed ? ConfigFile::WriteResult{} : ConfigFile::writeSection(path, section, texts[s]);
        if (!written.saved && !fileFailed) {
            fileFailed = true;
            result.problem = written.error; // names the file and the reason
        }
        for (int i = 0; i < SectionSize; ++i) {
            const ConfigParameter &parameter = section.parameters[i];
            // A section that was written can still lack single values, those whose records were
            // refused. Each parameter goes into one of the two lists, never both.
            if (written.saved && !written.refusedRecords.contains(parameter.record)) {
                result.saved.append(parameter.name);
                result.values.insert(parameter.jsonKey(), jsonValue(parameter, texts[s][i]));
                continue;
            }
            result.notSaved.append(parameter.name);
            if (result.problem.isEmpty())
                result.problem = QStringLiteral("%1: %2 does not fit its record (at most %3 bytes), so the file keeps "
                                                "its earlier value there")
                                     .arg(path, parameter.name)
                                     .arg(section.maxTextBytes());
        }
    }
    return result;
}
