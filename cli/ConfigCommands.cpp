// get, set, put, save, show and diff: the fourteen parameters on the device and in configuration files,
// through the same parameter definitions, sequences and file code as the configuration windows.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/ConfigAccess.h"
#include "cli/ConfigComparison.h"
#include "config/ConfigSequence.h"
#include "link/CommandExchange.h"

#include <QJsonArray>
#include <QJsonObject>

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
    if (!exchange.Transact(parameter->writeCommand(value)).accepted())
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
    const auto file = readConfigFile(run, path);
    if (!file)
        return ExitUnusable;
    QList<SectionTexts> texts;
    for (const ConfigSection *section : *sections) {
        const auto &fileTexts = (*file)[sectionIndex(*section)];
        if (!fileTexts)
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
    run.report().set(QStringLiteral("file"), path);
    // The message says which values the file now holds and which it does not.
    const SaveResult saved = saveSections(path, *sections, *read);
    run.report().set(QStringLiteral("parameters"), saved.values);
    run.report().set(QStringLiteral("saved"), QJsonArray::fromStringList(saved.saved));
    run.report().set(QStringLiteral("not_saved"), QJsonArray::fromStringList(saved.notSaved));
    if (saved.notSaved.isEmpty())
        return ExitSuccess;
    return run.fail(ExitUnusable,
                    QStringLiteral("%1; saved: %2; not saved: %3")
                        .arg(saved.problem,
                             saved.saved.isEmpty() ? QStringLiteral("nothing") : saved.saved.join(QLatin1Char(' ')),
                             saved.notSaved.join(QLatin1Char(' '))));
}

int runShow(CliRun &run, const QStringList &arguments)
{
    // show FILE, or show --format text|ini FILE.
    const bool formatGiven = !arguments.isEmpty() && arguments[0] == QLatin1String("--format");
    if (!run.expectArguments(arguments, formatGiven ? 3 : 1, formatGiven ? 3 : 1))
        return ExitUsage;
    const QString format = formatGiven ? arguments[1] : QStringLiteral("text");
    if (format != QLatin1String("text") && format != QLatin1String("ini"))
        return run.usage(QStringLiteral("--format takes text or ini, not \"%1\"").arg(visible(format)));
    const bool ini = format == QLatin1String("ini");
    if (ini && run.report().isJson())
        return run.usage(QStringLiteral("--format ini and --json each choose the output; give one of them"));
    const QString &path = arguments.last();
    run.report().set(QStringLiteral("file"), path);
    const auto file = readConfigFile(run, path);
    if (!file)
        return ExitUnusable;
    if (ini) {
        const QString text = QString::fromUtf8(ConfigText::write(*file));
        for (const QStringView line : QStringView(text).chopped(1).split(QLatin1Char('\n')))
            run.report().line(line.toString());
        return ExitSuccess;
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
    return ExitSuccess;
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
