// get, set, put, save, show and diff: the fourteen parameters on the device and in configuration files,
// through the same parameter definitions, sequences and file code as the configuration windows.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/ConfigAccess.h"
#include "cli/ConfigComparison.h"
#include "cli/ParameterWrites.h"
#include "link/exchange/CommandExchange.h"

#include <QJsonArray>
#include <QJsonObject>

CommandResult runGet(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 1, 1))
        return failure;
    const auto sections = sectionsArgument(arguments[0]);
    if (!sections)
        return sections.failure();
    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    // Nothing is printed before the whole run's replies are known to be in step with the commands.
    const auto read = readDeviceSections(**device, *sections);
    if (!read)
        return read.failure();
    const QList<SectionTexts> &texts = *read;
    QJsonObject values;
    for (int s = 0; s < sections->size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            const ConfigParameter &parameter = (*sections)[s]->parameters[i];
            run.report().line(parameter.name + QLatin1Char('\t') + texts[s][i]);
            values.insert(parameter.jsonKey(), jsonValue(parameter, texts[s][i]));
        }
    }
    run.report().set(QStringLiteral("parameters"), values);
    return std::nullopt;
}

CommandResult runSet(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 2, 2))
        return failure;
    const ConfigParameter *parameter = findParameter(arguments[0]);
    if (!parameter)
        return usageError(QStringLiteral("\"%1\" is no parameter; the names are %2")
                              .arg(visible(arguments[0]), allParameterNames().join(QLatin1Char(' '))));
    const QString &value = arguments[1];
    if (const auto problem = valueProblem(*parameter, value))
        return usageError(*problem);
    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    run.report().set(QStringLiteral("name"), parameter->name);
    const CommandExchange::Result result = (*device)->exchange().Transact(parameter->writeCommand(value));
    // A reply that says neither yes nor no leaves the device perhaps changed: the document says so.
    const QString notSure = QStringLiteral("%1 perhaps not written").arg(parameter->name);
    const auto uncertain = [&](const CliFailure &why) {
        run.report().set(QStringLiteral("uncertain"), QJsonArray{parameter->name});
        run.noteDeviceChanged(QStringLiteral("%1 perhaps written as \"%2\"").arg(parameter->name, visible(value)));
        return why.within(notSure);
    };
    if (!result.accepted()) {
        if (result.outcomeUnknown())
            return uncertain((*device)->lastFailure());
        return (*device)->lastFailure().within(QStringLiteral("%1 not written").arg(parameter->name));
    }
    if (const auto doubt = writeReplyDoubt(**device))
        return uncertain(*doubt);
    if (const auto doubt = (*device)->endOfRunDoubt())
        return uncertain(*doubt);
    run.noteDeviceChanged(QStringLiteral("%1 written as \"%2\"").arg(parameter->name, visible(value)));
    run.report().set(QStringLiteral("value"), jsonValue(*parameter, value));
    return std::nullopt;
}

CommandResult runPut(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 2, 2))
        return failure;
    const auto sections = sectionsArgument(arguments[0]);
    if (!sections)
        return sections.failure();
    const QString &path = arguments[1];

    // Every value is read and checked before the first command goes out, so that a file that cannot be
    // written whole leaves the device as it was.
    const auto file = readConfigFile(path);
    if (!file)
        return file.failure();
    QList<ParameterWrite> writes;
    for (const ConfigSection *section : *sections) {
        const auto &fileTexts = (*file)[sectionIndex(*section)];
        if (!fileTexts)
            return fileError(QStringLiteral("%1 holds no %2 section; nothing written").arg(path, section->name));
        for (int i = 0; i < SectionSize; ++i) {
            if (const auto problem = valueProblem(section->parameters[i], (*fileTexts)[i]))
                return fileError(QStringLiteral("%1: %2; nothing written").arg(path, *problem));
            writes.append({&section->parameters[i], (*fileTexts)[i]});
        }
    }

    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    WriteOutcome outcome = writeParameters(**device, writes);
    if (outcome.refused())
        run.report().set(QStringLiteral("refused"), outcome.stoppedAt->name);
    // A reply still owed at the end means that some write took another's acceptance: which ones were
    // made is not known.
    if (!outcome.failure) {
        if (auto failure =
                endOfRunFailure(**device, QStringLiteral("every value sent, but none is known to be written")))
            outcome.noneKnown(*failure);
    }
    run.report().set(QStringLiteral("file"), path);
    run.report().set(QStringLiteral("written"), QJsonArray::fromStringList(outcome.written));
    run.report().set(QStringLiteral("uncertain"), QJsonArray::fromStringList(outcome.uncertain));
    if (outcome.mayHaveChanged())
        run.noteDeviceChanged(changesNoted(outcome));
    return outcome.failure;
}

CommandResult runSave(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 2, 2))
        return failure;
    const auto sections = sectionsArgument(arguments[0]);
    if (!sections)
        return sections.failure();
    const QString &path = arguments[1];
    const auto device = run.openDevice();
    if (!device)
        return device.failure();

    // The file changes only once every value has come from the device.
    const auto read = readDeviceSections(**device, *sections);
    if (!read)
        return read.failure();
    run.report().set(QStringLiteral("file"), path);
    // The message says which values the file now holds and which it does not.
    const SaveResult saved = saveSections(path, *sections, *read);
    run.report().set(QStringLiteral("parameters"), saved.values);
    run.report().set(QStringLiteral("saved"), QJsonArray::fromStringList(saved.saved));
    run.report().set(QStringLiteral("not_saved"), QJsonArray::fromStringList(saved.notSaved));
    if (saved.notSaved.isEmpty())
        return std::nullopt;
    return fileError(QStringLiteral("%1; saved: %2; not saved: %3")
                         .arg(saved.problem,
                              saved.saved.isEmpty() ? QStringLiteral("nothing") : saved.saved.join(QLatin1Char(' ')),
                              saved.notSaved.join(QLatin1Char(' '))));
}

CommandResult runShow(CliRun &run, const QStringList &arguments)
{
    // show FILE, or show --format text|ini FILE.
    const bool formatGiven = !arguments.isEmpty() && arguments[0] == QLatin1String("--format");
    if (auto failure = run.argumentCountError(arguments, formatGiven ? 3 : 1, formatGiven ? 3 : 1))
        return failure;
    const QString format = formatGiven ? arguments[1] : QStringLiteral("text");
    if (format != QLatin1String("text") && format != QLatin1String("ini"))
        return usageError(QStringLiteral("--format takes text or ini, not \"%1\"").arg(visible(format)));
    const bool ini = format == QLatin1String("ini");
    if (ini && run.report().isJson())
        return usageError(QStringLiteral("--format ini and --json each choose the output; give one of them"));
    const QString &path = arguments.last();
    run.report().set(QStringLiteral("file"), path);
    const auto file = readConfigFile(path);
    if (!file)
        return file.failure();
    if (ini) {
        const QString text = QString::fromUtf8(ConfigText::write(*file));
        for (const QStringView line : QStringView(text).chopped(1).split(QLatin1Char('\n')))
            run.report().line(line.toString());
        return std::nullopt;
    }
    for (const ConfigSection *section : allSections()) {
        const auto &texts = (*file)[sectionIndex(*section)];
        if (!texts) {
            run.report().line(QStringLiteral("# no %1 section in this file").arg(section->name));
            run.report().set(section->name, QJsonValue::Null);
            continue;
        }
        for (int i = 0; i < SectionSize; ++i)
            run.report().line(section->parameters[i].name + QLatin1Char('\t') + (*texts)[i]);
        run.report().set(section->name, sectionObject(*section, *texts));
    }
    return std::nullopt;
}

namespace {

// The report of a comparison, the same for a device and a file as for two files: a line and an object
// for each parameter that differs, the sections compared and skipped, and exit status 1 when anything
// differs. sideNames are the words for the two sides ("device" and "file", "first" and "second").
CommandResult reportDifferences(CliRun &run, const QList<ConfigDifference> &found, const QStringList &compared,
                                const QStringList &skipped, const std::array<QString, 2> &sideNames)
{
    QJsonArray differences;
    for (const ConfigDifference &difference : found) {
        const ConfigParameter &parameter = *difference.parameter;
        run.report().line(
            QStringLiteral("%1\t%2 \"%3\"\t%4 \"%5\"")
                .arg(parameter.name, sideNames[0], visible(difference.device), sideNames[1], visible(difference.file)));
        differences.append(QJsonObject{{QStringLiteral("name"), parameter.name},
                                       {sideNames[0], jsonValue(parameter, difference.device)},
                                       {sideNames[1], jsonValue(parameter, difference.file)}});
    }
    run.report().set(QStringLiteral("compared"), QJsonArray::fromStringList(compared));
    run.report().set(QStringLiteral("skipped"), QJsonArray::fromStringList(skipped));
    run.report().set(QStringLiteral("differences"), differences);
    // The differences printed are the whole message.
    if (differences.isEmpty())
        return std::nullopt;
    return CliFailure{ExitDevice, FailureKind::DiffersFromReference, QString()};
}

// diff FILE FILE [comm|saving|all]: two configuration files, of either form, without a device.
CommandResult diffFiles(CliRun &run, const QStringList &arguments)
{
    const std::array<QString, 2> paths{arguments[0], arguments[1]};
    const bool allAsked = arguments.size() == 2 || arguments[2] == QLatin1String("all");
    const auto sections = sectionsArgument(arguments.value(2, QStringLiteral("all")));
    if (!sections)
        return sections.failure();
    run.report().set(QStringLiteral("files"), QJsonArray{paths[0], paths[1]});
    std::array<ConfigText::Sections, 2> files;
    for (size_t f = 0; f < files.size(); ++f) {
        auto read = readConfigFile(paths[f]);
        if (!read)
            return read.failure();
        files[f] = *read;
    }
    const FileComparison found = compareFiles(paths, files, *sections);
    for (const QString &missing : found.missing) {
        if (!allAsked)
            return fileError(missing);
        run.report().note(QStringLiteral("diff: %1; it is not compared").arg(missing));
    }
    if (found.compared.isEmpty())
        return fileError(QStringLiteral("%1 and %2 hold no section in common").arg(paths[0], paths[1]));
    return reportDifferences(run, found.differences, found.compared, found.skipped,
                             {QStringLiteral("first"), QStringLiteral("second")});
}

} // namespace

CommandResult runDiff(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 1, 3))
        return failure;
    // A second argument that names no section is the second file.
    if (arguments.size() == 3 || (arguments.size() == 2 && !sectionsNamed(arguments[1])))
        return diffFiles(run, arguments);
    const QString &path = arguments[0];
    const bool allAsked = arguments.size() == 1 || arguments[1] == QLatin1String("all");
    const auto sections = sectionsArgument(arguments.value(1, QStringLiteral("all")));
    if (!sections)
        return sections.failure();
    run.report().set(QStringLiteral("file"), path);

    // The file first: a file that cannot be used needs no device.
    const auto reference = readReferenceConfig(path, *sections, allAsked);
    if (!reference)
        return reference.failure();
    for (const QString &name : reference->skipped)
        run.report().note(QStringLiteral("diff: %1 holds no %2 section; it is not compared").arg(path, name));

    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    const auto found = compareDeviceWith(**device, *reference);
    if (!found)
        return found.failure();
    QStringList compared;
    for (const ConfigSection *section : reference->sections)
        compared.append(section->name);
    return reportDifferences(run, *found, compared, reference->skipped,
                             {QStringLiteral("device"), QStringLiteral("file")});
}
