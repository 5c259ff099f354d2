/*
 * Judges single values and loads a whole configuration file of either form into the same pair of
 * optional sections. readFile() picks the form from the path: text goes through readTextFile(),
 * which hands valueProblem() to the parser, while a record file is read section by section with
 * readRecordSection(). An error comes back with no sections, even if one of them had already been
 * read.
 */
#include "config/ConfigValues.h"

#include "config/ConfigFile.h"
#include "core/AnsiText.h"
#include "core/FileAccess.h"
#include "core/LineValue.h"
#include "core/TextTable.h"

#include <QFileInfo>

#include <algorithm>

namespace {

bool isAbsent(const SectionTexts &texts)
{
    return std::all_of(texts.begin(), texts.end(), [](const QString &text) { return text.isEmpty(); });
}

// The record must belong to the section, as its distance from the first record is used directly as
// the index.
const ConfigParameter &parameterOfRecord(const ConfigSection &section, int record)
{
    return section.parameters[record - section.parameters[0].record];
}

ConfigValues::FileRead failed(const QString &error)
{
    return {{}, error};
}

// Reads one section of a record file into sections, or says what is wrong with it.
std::optional<QString> readRecordSection(const QString &path, const ConfigSection &section,
                                         std::optional<SectionTexts> &texts)
{
    const ConfigFile::ReadResult result = ConfigFile::readSection(path, section);
    if (!result.opened)
        return result.error; // it names the file
    // Damage is reported before refused values, and only the first record of either kind is named.
    // The output is touched only when both lists are empty.
    if (!result.badRecords.isEmpty()) {
        const int record = result.badRecords.first();
        return QStringLiteral("%1: record %2 (%3) is damaged or cut short")
            .arg(path)
            .arg(record)
            .arg(parameterOfRecord(section, record).name);
    }
    if (!result.refusedRecords.isEmpty()) {
        const int record = result.refusedRecords.first();
        const ConfigParameter &parameter = parameterOfRecord(section, record);
        const QString &text = result.texts[record - section.parameters[0].record];
        // The result gives the record's number, so the check runs again to learn the reason.
        const auto problem = LineValue::check(text);
        return QStringLiteral("%1: record %2: %3")
            .arg(path)
            .arg(record)
            .arg(problem ? LineValue::describe(*problem, parameter.name, EnglishOffset) : QString());
    }
    if (!isAbsent(result.texts))
        texts = result.texts;
    return std::nullopt;
}

ConfigValues::FileRead readTextFile(const QString &path)
{
    QByteArray bytes;
    QString error;
    if (!FileAccess::readBounded(path, ConfigFile::MaxFileBytes, bytes, &error))
        return failed(error); // it names the file
    const ConfigText::ReadResult result = ConfigText::read(bytes, valueProblem);
    if (result.error)
        return failed(path + QStringLiteral(": ") + *result.error);
    return {result.sections, std::nullopt};
}

} // namespace

std::optional<QString> valueProblem(const ConfigParameter &parameter, const QString &value)
{
    if (value.isEmpty() && parameter.required)
        return QStringLiteral("%1 needs a value").arg(parameter.name);
    // Standing before the text check, this answers an undefined list value with the allowed ones:
    // for the values A, B and C it says "takes A, B or C".
    if (parameter.isList() && parameter.indexOf(value) < 0)
        return QStringLiteral("%1 takes %2 or %3, not \"%4\"")
            .arg(parameter.name, parameter.values.mid(0, parameter.values.size() - 1).join(QStringLiteral(", ")),
                 parameter.values.last(), visible(value));
    if (const auto problem = LineValue::check(value))
        return LineValue::describe(*problem, parameter.name, EnglishOffset);
    // A parameter without a range has to pass isInRange(), because range is dereferenced for the
    // message. The value is inserted last, so a percent sign in it stays text.
    if (!parameter.isInRange(value))
        return QStringLiteral("%1 takes a whole number from %2 to %3 written without sign or leading zeros, "
                              "not \"%4\"")
            .arg(parameter.name)
            .arg(parameter.range->minimum)
            .arg(parameter.range->maximum)
            .arg(visible(value));
    return std::nullopt;
}

namespace ConfigValues {

FileRead readFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failed(QStringLiteral("cannot read %1: no such file").arg(path));
    if (!info.isFile())
        return failed(QStringLiteral("cannot read %1: not a file").arg(path));
    if (ConfigText::isTextForm(path))
        return readTextFile(path);
    FileRead read;
    for (size_t s = 0; s < allSections().size(); ++s) {
        // A record file with both sections empty is read without an error, unlike a text file with
        // no header.
        if (auto error = readRecordSection(path, *allSections()[s], read.sections[s]))
            return failed(*error);
    }
    return read;
}

} // namespace ConfigValues
