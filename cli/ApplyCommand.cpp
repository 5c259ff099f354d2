// apply: makes the device hold a configuration file's values, writing only the parameters that differ,
// so that a second run writes nothing; --check tells what would change without writing.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/ConfigAccess.h"
#include "cli/ConfigComparison.h"
#include "cli/MultiPort.h"
#include "link/CommandExchange.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

struct Override
{
    const ConfigParameter *parameter;
    QString value;
};

struct ApplyOptions
{
    bool check = false;
    std::optional<QString> backupDir;
    QList<Override> overrides;
    QString path;
    QString section = QStringLiteral("all");
};

// NAME=VALUE of --set: a parameter named once, with a value that may be written.
bool parseOverride(const QString &text, QList<Override> &overrides, QString &error)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString name = text.left(equals);
    const ConfigParameter *parameter = equals < 0 ? nullptr : findParameter(name);
    if (!parameter) {
        error = QStringLiteral("--set takes NAME=VALUE with NAME one of %1, not \"%2\"")
                    .arg(allParameterNames().join(QLatin1Char(' ')), visible(text));
        return false;
    }
    for (const Override &earlier : overrides) {
        if (earlier.parameter == parameter) {
            error = QStringLiteral("--set %1 is given more than once").arg(name);
            return false;
        }
    }
    const QString value = text.mid(equals + 1);
    if (const auto problem = valueProblem(*parameter, value)) {
        error = QStringLiteral("--set: ") + *problem;
        return false;
    }
    overrides.append({parameter, value});
    return true;
}

// [--check] [--backup DIR] [--set NAME=VALUE]... FILE [comm|saving|all], options in any place.
bool parseApplyOptions(const QStringList &arguments, ApplyOptions &options, QString &error)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption check(QStringLiteral("check"));
    const QCommandLineOption backup(QStringLiteral("backup"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption set(QStringLiteral("set"), QString(), QStringLiteral("NAME=VALUE"));
    parser.addOptions({check, backup, set});
    if (!parser.parse(QStringList{QStringLiteral("apply")} + arguments)) {
        error = parser.errorText();
        return false;
    }
    if (parser.optionNames().count(QStringLiteral("check")) > 1
        || parser.optionNames().count(QStringLiteral("backup")) > 1) {
        error = QStringLiteral("--check and --backup are given once at most");
        return false;
    }
    options.check = parser.isSet(check);
    if (parser.isSet(backup)) {
        options.backupDir = parser.value(backup);
        if (options.backupDir->isEmpty()) {
            error = QStringLiteral("--backup needs a folder");
            return false;
        }
    }
    for (const QString &text : parser.values(set)) {
        if (!parseOverride(text, options.overrides, error))
            return false;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() || positional.size() > 2) {
        error = positional.isEmpty() ? QStringLiteral("missing argument") : QStringLiteral("too many arguments");
        return false;
    }
    options.path = positional[0];
    if (positional.size() == 2)
        options.section = positional[1];
    return true;
}

// A file of the backup folder named after the port and the time (UTC), that does not exist yet.
QString backupPath(const QString &folder, const QString &port)
{
    const QString stem =
        QDir(folder).filePath(portFileName(port) + QLatin1Char('-')
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    QString path = stem + QStringLiteral(".CNF");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.CNF").arg(n);
    return path;
}

// Stores what the device held before anything is written. The path, or nothing once the reason has
// been reported.
std::optional<QString> writeBackup(CliRun &run, const QString &folder, const Sections &sections,
                                   const QList<SectionTexts> &texts)
{
    if (!QDir().mkpath(folder)) {
        run.fail(ExitUnusable, QStringLiteral("cannot make the backup folder %1; nothing written").arg(folder));
        return std::nullopt;
    }
    const QString path = backupPath(folder, run.options().singlePort().value_or(defaultPortName()));
    const SaveResult saved = saveSections(path, sections, texts);
    if (!saved.notSaved.isEmpty()) {
        QFile::remove(path); // a backup that lacks values restores nothing
        run.fail(ExitUnusable, QStringLiteral("cannot write the backup: %1; nothing written").arg(saved.problem));
        return std::nullopt;
    }
    return path;
}

// What the file and the overrides ask the device to hold. Nothing once the reason has been reported,
// with *status set to the exit status.
std::optional<ReferenceConfig> wantedValues(CliRun &run, const ApplyOptions &options, const Sections &asked,
                                            int *status)
{
    *status = ExitUnusable;
    auto wanted = readReferenceConfig(run, options.path, asked, options.section == QLatin1String("all"));
    if (!wanted)
        return std::nullopt;
    for (const QString &name : wanted->skipped)
        run.report().note(QStringLiteral("apply: %1 holds no %2 section; it is left as it is").arg(options.path, name));
    for (const Override &override : options.overrides) {
        const ConfigSection *section = nullptr;
        findParameter(override.parameter->name, &section);
        const qsizetype s = wanted->sections.indexOf(section);
        if (s < 0) {
            *status = run.usage(
                QStringLiteral("--set %1: the %2 section is not applied").arg(override.parameter->name, section->name));
            return std::nullopt;
        }
        wanted->texts[s][override.parameter->record - section->parameters[0].record] = override.value;
    }
    for (int s = 0; s < wanted->sections.size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            if (const auto problem = valueProblem(wanted->sections[s]->parameters[i], wanted->texts[s][i])) {
                run.fail(ExitUnusable, QStringLiteral("%1: %2; nothing written").arg(options.path, *problem));
                return std::nullopt;
            }
        }
    }
    *status = ExitSuccess;
    return wanted;
}

struct Change
{
    const ConfigParameter *parameter;
    QString value; // the one to write
};

QString quoted(const QString &value)
{
    return QLatin1Char('"') + visible(value) + QLatin1Char('"');
}

// The parameters whose value on the device is not the wanted one, each reported with both values.
QList<Change> changesNeeded(CliRun &run, const ReferenceConfig &wanted, const QList<SectionTexts> &before)
{
    QList<Change> changes;
    QJsonObject beforeValues;
    QJsonObject afterValues;
    QJsonArray changeList;
    for (int s = 0; s < wanted.sections.size(); ++s) {
        const ConfigSection &section = *wanted.sections[s];
        beforeValues.insert(section.name, sectionObject(section, before[s]));
        afterValues.insert(section.name, sectionObject(section, wanted.texts[s]));
        for (int i = 0; i < SectionSize; ++i) {
            const ConfigParameter &parameter = section.parameters[i];
            const QString &was = before[s][i];
            const QString &wish = wanted.texts[s][i];
            if (was == wish)
                continue;
            changes.append({&parameter, wish});
            changeList.append(QJsonObject{{QStringLiteral("name"), parameter.name},
                                          {QStringLiteral("section"), section.name},
                                          {QStringLiteral("before"), jsonValue(parameter, was)},
                                          {QStringLiteral("after"), jsonValue(parameter, wish)}});
            run.report().line(parameter.name + QLatin1Char('\t') + quoted(was) + QStringLiteral(" -> ") + quoted(wish));
        }
    }
    run.report().set(QStringLiteral("before"), beforeValues);
    run.report().set(QStringLiteral("after"), afterValues);
    run.report().set(QStringLiteral("changes"), changeList);
    return changes;
}

// Writes the changes in order and stops at the first that is not accepted, naming the ones written
// before it. ExitSuccess, or the status of the failure reported.
int writeChanges(CliRun &run, DeviceLink &device, const QList<Change> &changes)
{
    CommandExchange &exchange = device.exchange();
    QStringList written;
    int status = ExitSuccess;
    for (const Change &change : changes) {
        const bool accepted = exchange.Transact(change.parameter->writeCommand(change.value)).accepted();
        const QString doubt = accepted ? writeReplyDoubt(device).value_or(QString()) : QString();
        if (accepted && doubt.isEmpty()) {
            written.append(change.parameter->name);
            continue;
        }
        const QString done = written.isEmpty() ? QStringLiteral("nothing written before it")
                                               : written.join(QLatin1Char(' ')) + QStringLiteral(" written");
        status = run.sequenceFailure(QStringLiteral("stopped at %1 (%2)").arg(change.parameter->name, done), doubt);
        break;
    }
    run.report().set(QStringLiteral("changed"), !written.isEmpty());
    run.report().set(QStringLiteral("written"), QJsonArray::fromStringList(written));
    return status;
}

} // namespace

int runApply(CliRun &run, const QStringList &arguments)
{
    ApplyOptions options;
    QString error;
    if (!parseApplyOptions(arguments, options, error))
        return run.usage(error + QStringLiteral("; see korva-cli apply --help"));
    const auto asked = sectionsArgument(run, options.section);
    if (!asked)
        return ExitUsage;
    run.report().set(QStringLiteral("file"), options.path);
    run.report().set(QStringLiteral("check"), options.check);
    run.report().set(QStringLiteral("changed"), false);
    run.report().set(QStringLiteral("backup"), QJsonValue::Null);
    if (options.backupDir && QFileInfo::exists(*options.backupDir) && !QFileInfo(*options.backupDir).isDir())
        return run.fail(ExitUnusable, QStringLiteral("the backup folder %1 is not a folder").arg(*options.backupDir));

    // The file and the overrides first: a configuration that cannot be written whole needs no device.
    int status = ExitSuccess;
    const auto wanted = wantedValues(run, options, *asked, &status);
    if (!wanted)
        return status;
    QJsonArray sectionNames;
    for (const ConfigSection *section : wanted->sections)
        sectionNames.append(section->name);
    run.report().set(QStringLiteral("sections"), sectionNames);

    DeviceLink *device = run.openDevice();
    if (!device)
        return run.openStatus();
    const auto before = readDeviceSections(run, *device, wanted->sections, &status);
    if (!before)
        return status;
    const QList<Change> changes = changesNeeded(run, *wanted, *before);
    const qsizetype compared = wanted->sections.size() * SectionSize;
    const QString count = QStringLiteral("%1 of %2 parameters").arg(changes.size()).arg(compared);
    if (changes.isEmpty()) {
        run.report().line(QStringLiteral("unchanged (%1 parameters)").arg(compared));
        return ExitSuccess;
    }
    if (options.check) {
        // Check mode tells what a run would do: "changed" is what would change.
        run.report().set(QStringLiteral("changed"), true);
        run.report().line(QStringLiteral("would change ") + count);
        return ExitSuccess;
    }

    if (options.backupDir) {
        const auto backup = writeBackup(run, *options.backupDir, wanted->sections, *before);
        if (!backup)
            return ExitUnusable;
        run.report().set(QStringLiteral("backup"), *backup);
        run.report().line(QStringLiteral("backup\t") + *backup);
    }
    status = writeChanges(run, *device, changes);
    if (status != ExitSuccess)
        return status;

    // The device's word that it took a value is not enough: every value is read back and compared.
    const auto after = readDeviceSections(run, *device, wanted->sections, &status);
    if (!after)
        return status;
    for (int s = 0; s < wanted->sections.size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            if ((*after)[s][i] != wanted->texts[s][i])
                return run.fail(ExitDevice, QStringLiteral("%1 reads %2 after writing %3")
                                                .arg(wanted->sections[s]->parameters[i].name, quoted((*after)[s][i]),
                                                     quoted(wanted->texts[s][i])));
        }
    }
    run.report().line(QStringLiteral("changed ") + count);
    return ExitSuccess;
}
