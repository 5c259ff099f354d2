// get, set, put, save, show and diff: the fourteen parameters on the device and in configuration files,
// through the same parameter definitions, sequences and file code as the configuration windows.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/ConfigComparison.h"
#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "config/ConfigSequence.h"
#include "link/CommandExchange.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

using Sections = QList<const ConfigSection *>;

// "comm", "saving" or "all"; in the windows' order.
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

std::optional<Sections> sectionsArgument(CliRun &run, const QString &name)
{
    auto sections = sectionsNamed(name);
    if (!sections)
        run.usage(QStringLiteral("\"%1\" is no section; write comm, saving or all").arg(name));
    return sections;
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

// The key of a parameter in a JSON document: its name with every '-' an '_' ("group-time" is
// "group_time"), as every key of the documents is written.
QString jsonKey(const ConfigParameter &parameter)
{
    return QString(parameter.name).replace(QLatin1Char('-'), QLatin1Char('_'));
}

// Why the value does not fit the parameter's definition: a required value missing, a code that is none
// of the list's, a text that cannot reach the device and come back, or a number outside the device's
// range. The same test serves a value about to be written and a value the device sent, before it is
// stored, compared or printed.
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

// Why the reply to a write cannot be taken as its acceptance, or nothing. A write's reply is the result
// mark, its blank and the prompt, with at most line ends before the prompt ("1 >", "1 \r\n>"): a field
// in it means that it answers something else.
std::optional<QString> writeReplyDoubt(DeviceLink &device)
{
    device.exchange().RxPos = 3; // past the result mark and the byte after it, as for a read
    return device.fieldsReplyDoubt();
}

// A section that the file does not hold reads as seven empty texts: the program never writes a section
// without its required values.
bool isAbsent(const SectionTexts &texts)
{
    return std::all_of(texts.begin(), texts.end(), [](const QString &text) { return text.isEmpty(); });
}

const ConfigParameter &parameterOfRecord(const ConfigSection &section, int record)
{
    return section.parameters[record - section.parameters[0].record];
}

// Reads one section of a configuration file; nothing once the reason has been reported.
std::optional<SectionTexts> readFileSection(CliRun &run, const QString &path, const ConfigSection &section)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        run.fail(ExitUnusable, QStringLiteral("cannot read %1: no such file").arg(path));
        return std::nullopt;
    }
    if (!info.isFile()) {
        run.fail(ExitUnusable, QStringLiteral("cannot read %1: not a file").arg(path));
        return std::nullopt;
    }
    const ConfigFile::ReadResult result = ConfigFile::readSection(path, section);
    if (!result.opened) {
        run.fail(ExitUnusable, QStringLiteral("cannot open %1 for reading").arg(path));
        return std::nullopt;
    }
    if (!result.badRecords.isEmpty()) {
        const int record = result.badRecords.first();
        run.fail(ExitUnusable, QStringLiteral("%1: record %2 (%3) is damaged or cut short")
                                   .arg(path)
                                   .arg(record)
                                   .arg(parameterOfRecord(section, record).name));
        return std::nullopt;
    }
    if (!result.refusedRecords.isEmpty()) {
        const int record = result.refusedRecords.first();
        const ConfigParameter &parameter = parameterOfRecord(section, record);
        const QString &text = result.texts[record - section.parameters[0].record];
        run.fail(ExitUnusable, QStringLiteral("%1: record %2: %3")
                                   .arg(path)
                                   .arg(record)
                                   .arg(CliRun::unsendable(text, parameter.name).value_or(QString())));
        return std::nullopt;
    }
    return result.texts;
}

QJsonObject sectionObject(const ConfigSection &section, const SectionTexts &texts)
{
    QJsonObject object;
    for (int i = 0; i < SectionSize; ++i)
        object.insert(jsonKey(section.parameters[i]), jsonValue(section.parameters[i], texts[i]));
    return object;
}

// Reads the section from the device; nothing once the failure has been reported, with *status set to
// the exit status. A value is taken only from a reply that can be believed and only when it fits its
// parameter's definition; even so, it may be used only once the whole run's replies have been found
// in step with its commands (endOfReadsStatus).
std::optional<SectionTexts> readDeviceSection(CliRun &run, DeviceLink &device, const ConfigSection &section,
                                              int *status)
{
    SectionTexts texts;
    QString doubt;
    const auto believe = [&](int position) {
        auto problem = valueProblem(section.parameters[position], ConfigSequence::replyValue(device.exchange()));
        if (problem)
            problem = device.lastReplyShown() + QStringLiteral(": ") + *problem;
        doubt = device.fieldsReplyDoubt(problem).value_or(QString());
        return doubt.isEmpty();
    };
    const int read = ConfigSequence::readSection(
        device.exchange(), section, [&](int position, const QString &value) { texts[position] = value; }, believe);
    if (read < SectionSize) {
        const QString what = QStringLiteral("cannot read %1").arg(section.parameters[read].name);
        *status = run.sequenceFailure(what, doubt);
        return std::nullopt;
    }
    return texts;
}

// Once every reply of a run has been checked, the run's one wait for a reply still owed or a second
// copy of the last one (DeviceLink::endOfRunDoubt): either would mean that values were taken from
// replies to other commands. ExitSuccess, or the status of the failure reported.
int endOfRunStatus(CliRun &run, DeviceLink &device, const QString &failed)
{
    const auto doubt = device.endOfRunDoubt();
    return doubt ? run.doubtFailure(failed + QStringLiteral(": ") + *doubt) : int(ExitSuccess);
}

int endOfReadsStatus(CliRun &run, DeviceLink &device)
{
    return endOfRunStatus(run, device, QStringLiteral("no value read can be believed"));
}

// Reads the sections from the device, in order, and then waits out the end of the run: the values may be
// used only when every reply has been found in step with its command. Nothing once the failure has been
// reported, with *status set to the exit status.
std::optional<QList<SectionTexts>> readDeviceSections(CliRun &run, DeviceLink &device, const Sections &sections,
                                                      int *status)
{
    QList<SectionTexts> texts;
    for (const ConfigSection *section : sections) {
        const auto sectionTexts = readDeviceSection(run, device, *section, status);
        if (!sectionTexts)
            return std::nullopt;
        texts.append(*sectionTexts);
    }
    *status = endOfReadsStatus(run, device);
    if (*status != ExitSuccess)
        return std::nullopt;
    return texts;
}

} // namespace

namespace {

// A whole number written as the device writes one: digits, without sign or leading zero.
std::optional<int> plainNumber(const QString &text)
{
    const std::optional<int> number = decimalNumber(text);
    return number && QString::number(*number) == text ? number : std::nullopt;
}

} // namespace

// A parameter's value in a JSON document. The value of a numeric parameter (a range, or a list of rates
// or counts) is a number when the text is one in the device's form; any other text, which only a file
// written elsewhere can hold, stays the text, so that nothing is lost.
QJsonValue jsonValue(const ConfigParameter &parameter, const QString &text)
{
    const bool numeric = parameter.range
                         || (parameter.kind == ParameterKind::FixedTexts
                             && std::all_of(parameter.values.cbegin(), parameter.values.cend(),
                                            [](const QString &value) { return plainNumber(value).has_value(); }));
    if (const std::optional<int> number = plainNumber(text); numeric && number)
        return *number;
    return text;
}

int runGet(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 1, 1))
        return ExitUsage;
    const auto sections = sectionsArgument(run, arguments[0]);
    if (!sections)
        return ExitUsage;
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    // Nothing is printed before the whole run's replies are known to be in step with the commands.
    int status = ExitSuccess;
    const auto read = readDeviceSections(run, *device, *sections, &status);
    if (!read)
        return status;
    const QList<SectionTexts> &texts = *read;
    QJsonObject values;
    for (int s = 0; s < sections->size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            const ConfigParameter &parameter = (*sections)[s]->parameters[i];
            run.report().line(parameter.name + QLatin1Char('\t') + texts[s][i]);
            values.insert(jsonKey(parameter), jsonValue(parameter, texts[s][i]));
        }
    }
    run.report().set(QStringLiteral("parameters"), values);
    return ExitSuccess;
}

int runSet(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 2, 2))
        return ExitUsage;
    const ConfigParameter *parameter = findParameter(arguments[0]);
    if (!parameter)
        return run.usage(QStringLiteral("\"%1\" is no parameter; the names are %2")
                             .arg(visible(arguments[0]), allParameterNames().join(QLatin1Char(' '))));
    const QString &value = arguments[1];
    if (const auto problem = valueProblem(*parameter, value))
        return run.usage(*problem);
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    CommandExchange &exchange = device->exchange();
    exchange.CommandText = parameter->writeCommand(value);
    if (!exchange.Transact())
        return run.deviceFailure(QStringLiteral("%1 not written").arg(parameter->name));
    const QString notSure = QStringLiteral("%1 perhaps not written").arg(parameter->name);
    if (const auto doubt = writeReplyDoubt(*device))
        return run.fail(ExitDevice, notSure + QStringLiteral(": ") + *doubt);
    if (const int status = endOfRunStatus(run, *device, notSure); status != ExitSuccess)
        return status;
    run.report().set(QStringLiteral("name"), parameter->name);
    run.report().set(QStringLiteral("value"), jsonValue(*parameter, value));
    return ExitSuccess;
}

int runPut(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 2, 2))
        return ExitUsage;
    const auto sections = sectionsArgument(run, arguments[0]);
    if (!sections)
        return ExitUsage;
    const QString &path = arguments[1];

    // Every value is read and checked before the first command goes out, so that a file that cannot be
    // written whole leaves the device as it was.
    QList<SectionTexts> texts;
    for (const ConfigSection *section : *sections) {
        const auto fileTexts = readFileSection(run, path, *section);
        if (!fileTexts)
            return ExitUnusable;
        if (isAbsent(*fileTexts))
            return run.fail(ExitUnusable,
                            QStringLiteral("%1 holds no %2 section; nothing written").arg(path, section->name));
        for (int i = 0; i < SectionSize; ++i) {
            if (const auto problem = valueProblem(section->parameters[i], (*fileTexts)[i]))
                return run.fail(ExitUnusable, QStringLiteral("%1: %2; nothing written").arg(path, *problem));
        }
        texts.append(*fileTexts);
    }

    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    QStringList written;
    int status = ExitSuccess;
    for (int s = 0; s < sections->size() && status == ExitSuccess; ++s) {
        const ConfigSection &section = *(*sections)[s];
        QString doubt;
        const auto believe = [&](int) {
            doubt = writeReplyDoubt(*device).value_or(QString());
            return doubt.isEmpty();
        };
        const int accepted = ConfigSequence::writeSection(
            device->exchange(), section, texts[s],
            [&](int i, bool ok) {
                if (ok)
                    written.append(section.parameters[i].name);
            },
            believe);
        if (accepted < SectionSize) {
            const QString refused = section.parameters[accepted].name;
            run.report().set(QStringLiteral("refused"), refused);
            // Only the writes before it are known to have been made: a reply that cannot be believed
            // leaves the stopped one unknown.
            const QString before = written.isEmpty() ? QStringLiteral("nothing written before it")
                                                     : written.join(QLatin1Char(' ')) + QStringLiteral(" written");
            const QString what = QStringLiteral("stopped at %1 (%2)").arg(refused, before);
            status = run.sequenceFailure(what, doubt);
        }
    }
    // A reply still owed at the end means that some write took another's acceptance: which ones were
    // made is not known.
    if (status == ExitSuccess) {
        status = endOfRunStatus(run, *device, QStringLiteral("every value sent, but none is known to be written"));
        if (status != ExitSuccess)
            written.clear();
    }
    run.report().set(QStringLiteral("file"), path);
    run.report().set(QStringLiteral("written"), QJsonArray::fromStringList(written));
    return status;
}

int runSave(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 2, 2))
        return ExitUsage;
    const auto sections = sectionsArgument(run, arguments[0]);
    if (!sections)
        return ExitUsage;
    const QString &path = arguments[1];
    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();

    // The file changes only once every value has come from the device.
    int status = ExitSuccess;
    const auto read = readDeviceSections(run, *device, *sections, &status);
    if (!read)
        return status;
    const QList<SectionTexts> &texts = *read;
    run.report().set(QStringLiteral("file"), path);
    // Each section is written whole or not at all; within one, a value too long for its record is left
    // out and the others go in. The message says which values the file now holds and which it does not.
    QJsonObject values;
    QStringList saved;
    QStringList notSaved;
    QString firstProblem;
    bool fileFailed = false;
    for (int s = 0; s < sections->size(); ++s) {
        const ConfigSection &section = *(*sections)[s];
        const ConfigFile::WriteResult result =
            fileFailed ? ConfigFile::WriteResult{} : ConfigFile::writeSection(path, section, texts[s]);
        if (!result.saved && !fileFailed) {
            fileFailed = true;
            firstProblem = result.error; // names the file and the reason
        }
        for (int i = 0; i < SectionSize; ++i) {
            const ConfigParameter &parameter = section.parameters[i];
            if (result.saved && !result.refusedRecords.contains(parameter.record)) {
                saved.append(parameter.name);
                values.insert(jsonKey(parameter), jsonValue(parameter, texts[s][i]));
                continue;
            }
            notSaved.append(parameter.name);
            if (firstProblem.isEmpty())
                firstProblem = QStringLiteral("%1: %2 does not fit its record (at most %3 bytes), so the file keeps "
                                              "its earlier value there")
                                   .arg(path, parameter.name)
                                   .arg(section.maxTextBytes());
        }
    }
    run.report().set(QStringLiteral("parameters"), values);
    run.report().set(QStringLiteral("saved"), QJsonArray::fromStringList(saved));
    run.report().set(QStringLiteral("not_saved"), QJsonArray::fromStringList(notSaved));
    if (notSaved.isEmpty())
        return ExitSuccess;
    return run.fail(ExitUnusable,
                    QStringLiteral("%1; saved: %2; not saved: %3")
                        .arg(firstProblem, saved.isEmpty() ? QStringLiteral("nothing") : saved.join(QLatin1Char(' ')),
                             notSaved.join(QLatin1Char(' '))));
}

int runShow(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 1, 1))
        return ExitUsage;
    const QString &path = arguments[0];
    run.report().set(QStringLiteral("file"), path);
    for (const ConfigSection *section : allSections()) {
        const auto texts = readFileSection(run, path, *section);
        if (!texts)
            return ExitUnusable;
        if (isAbsent(*texts)) {
            run.report().line(QStringLiteral("# no %1 section in this file").arg(section->name));
            run.report().set(section->name, QJsonValue::Null);
            continue;
        }
        for (int i = 0; i < SectionSize; ++i)
            run.report().line(section->parameters[i].name + QLatin1Char('\t') + (*texts)[i]);
        run.report().set(section->name, sectionObject(*section, *texts));
    }
    return ExitSuccess;
}

std::optional<ReferenceConfig> readReferenceConfig(CliRun &run, const QString &path, const Sections &sections,
                                                   bool allAsked)
{
    ReferenceConfig reference{path, {}, {}, {}};
    for (const ConfigSection *section : sections) {
        const auto texts = readFileSection(run, path, *section);
        if (!texts)
            return std::nullopt;
        if (isAbsent(*texts)) {
            if (!allAsked) {
                run.fail(ExitUnusable, QStringLiteral("%1 holds no %2 section").arg(path, section->name));
                return std::nullopt;
            }
            reference.skipped.append(section->name);
            continue;
        }
        reference.sections.append(section);
        reference.texts.append(*texts);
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

int runDiff(CliRun &run, const QStringList &arguments)
{
    if (!run.expectArguments(arguments, 1, 2))
        return ExitUsage;
    const QString &path = arguments[0];
    const bool allAsked = arguments.size() == 1 || arguments[1] == QLatin1String("all");
    const auto sections = sectionsArgument(run, arguments.value(1, QStringLiteral("all")));
    if (!sections)
        return ExitUsage;
    run.report().set(QStringLiteral("file"), path);

    // The file first: a file that cannot be used needs no device.
    const auto reference = readReferenceConfig(run, path, *sections, allAsked);
    if (!reference)
        return ExitUnusable;
    for (const QString &name : reference->skipped)
        run.report().note(QStringLiteral("diff: %1 holds no %2 section; it is not compared").arg(path, name));

    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    int status = ExitSuccess;
    const auto found = compareDeviceWith(run, *device, *reference, &status);
    if (!found)
        return status;
    QJsonArray differences;
    for (const ConfigDifference &difference : *found) {
        const ConfigParameter &parameter = *difference.parameter;
        run.report().line(QStringLiteral("%1\tdevice \"%2\"\tfile \"%3\"")
                              .arg(parameter.name, visible(difference.device), visible(difference.file)));
        differences.append(QJsonObject{{QStringLiteral("name"), parameter.name},
                                       {QStringLiteral("device"), jsonValue(parameter, difference.device)},
                                       {QStringLiteral("file"), jsonValue(parameter, difference.file)}});
    }
    QJsonArray comparedNames;
    for (const ConfigSection *section : reference->sections)
        comparedNames.append(section->name);
    run.report().set(QStringLiteral("compared"), comparedNames);
    run.report().set(QStringLiteral("skipped"), QJsonArray::fromStringList(reference->skipped));
    run.report().set(QStringLiteral("differences"), differences);
    return differences.isEmpty() ? ExitSuccess : ExitDevice;
}
