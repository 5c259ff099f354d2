#include "cli/ConfigAccess.h"

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "config/ConfigFile.h"
#include "config/ConfigSequence.h"
#include "core/FileAccess.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A section that a record file does not hold reads as seven empty texts: the program never writes a
// section without its required values.
bool isAbsent(const SectionTexts &texts)
{
    return std::all_of(texts.begin(), texts.end(), [](const QString &text) { return text.isEmpty(); });
}

const ConfigParameter &parameterOfRecord(const ConfigSection &section, int record)
{
    return section.parameters[record - section.parameters[0].record];
}

// Reads one section of a record file.
Result<SectionTexts> readRecordSection(const QString &path, const ConfigSection &section)
{
    const ConfigFile::ReadResult result = ConfigFile::readSection(path, section);
    if (!result.opened)
        return fileError(result.error); // it names the file
    if (!result.badRecords.isEmpty()) {
        const int record = result.badRecords.first();
        return fileError(QStringLiteral("%1: record %2 (%3) is damaged or cut short")
                             .arg(path)
                             .arg(record)
                             .arg(parameterOfRecord(section, record).name));
    }
    if (!result.refusedRecords.isEmpty()) {
        const int record = result.refusedRecords.first();
        const ConfigParameter &parameter = parameterOfRecord(section, record);
        const QString &text = result.texts[record - section.parameters[0].record];
        return fileError(QStringLiteral("%1: record %2: %3")
                             .arg(path)
                             .arg(record)
                             .arg(CliRun::unsendable(text, parameter.name).value_or(QString())));
    }
    return result.texts;
}

Result<ConfigText::Sections> readTextFile(const QString &path)
{
    QByteArray bytes;
    QString error;
    if (!FileAccess::readBounded(path, ConfigFile::MaxFileBytes, bytes, &error))
        return fileError(error); // it names the file
    const ConfigText::ReadResult result = ConfigText::read(bytes, valueProblem);
    if (result.error)
        return fileError(path + QStringLiteral(": ") + *result.error);
    return result.sections;
}

// Reads the section from the device. A value is taken only from a reply that can be believed and only
// when it fits its parameter's definition; even so, it may be used only once the whole run's replies
// have been found in step with its commands (readDeviceSections).
Result<SectionTexts> readDeviceSection(DeviceLink &device, const ConfigSection &section)
{
    SectionTexts texts;
    std::optional<CliFailure> doubt;
    const auto believe = [&](int position) {
        auto problem = valueProblem(section.parameters[position], ConfigSequence::replyValue(device.exchange().last()));
        if (problem)
            problem = device.lastReplyShown() + QStringLiteral(": ") + *problem;
        doubt = device.fieldsReplyDoubt(1, problem);
        return !doubt;
    };
    const int read = ConfigSequence::readSection(
        device.exchange(), section, [&](int position, const QString &value) { texts[position] = value; }, believe);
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
    return size_t(std::find(allSections().begin(), allSections().end(), &section) - allSections().begin());
}

std::optional<QString> valueProblem(const ConfigParameter &parameter, const QString &value)
{
    if (value.isEmpty() && parameter.required)
        return QStringLiteral("%1 needs a value").arg(parameter.name);
    if (parameter.isList() && parameter.indexOf(value) < 0)
        return QStringLiteral("%1 takes %2 or %3, not \"%4\"")
            .arg(parameter.name, parameter.values.mid(0, parameter.values.size() - 1).join(QStringLiteral(", ")),
                 parameter.values.last(), visible(value));
    if (auto problem = CliRun::unsendable(value, parameter.name))
        return problem;
    if (!parameter.isInRange(value))
        return QStringLiteral("%1 takes a whole number from %2 to %3 written without sign or leading zeros, "
                              "not \"%4\"")
            .arg(parameter.name)
            .arg(parameter.range->minimum)
            .arg(parameter.range->maximum)
            .arg(visible(value));
    return std::nullopt;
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
    if (const auto failure = endOfRunFailure(device, QStringLiteral("no value read can be believed")))
        return *failure;
    return texts;
}

Result<ConfigText::Sections> readConfigFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return fileError(QStringLiteral("cannot read %1: no such file").arg(path));
    if (!info.isFile())
        return fileError(QStringLiteral("cannot read %1: not a file").arg(path));
    if (ConfigText::isTextForm(path))
        return readTextFile(path);
    ConfigText::Sections sections;
    for (size_t s = 0; s < allSections().size(); ++s) {
        const auto texts = readRecordSection(path, *allSections()[s]);
        if (!texts)
            return texts.failure();
        if (!isAbsent(*texts))
            sections[s] = *texts;
    }
    return sections;
}

QJsonValue jsonValue(const ConfigParameter &parameter, const QString &text)
{
    // A whole number written as the device writes one: digits, without sign or leading zero.
    const auto plainNumber = [](const QString &candidate) {
        const std::optional<int> number = decimalNumber(candidate);
        return number && QString::number(*number) == candidate ? number : std::nullopt;
    };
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
        const ConfigFile::WriteResult written =
            fileFailed ? ConfigFile::WriteResult{} : ConfigFile::writeSection(path, section, texts[s]);
        if (!written.saved && !fileFailed) {
            fileFailed = true;
            result.problem = written.error; // names the file and the reason
        }
        for (int i = 0; i < SectionSize; ++i) {
            const ConfigParameter &parameter = section.parameters[i];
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
