// apply: makes the device hold a configuration file's values, writing only the parameters that differ,
// so that a second run writes nothing; --check tells what would change without writing.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/ConfigAccess.h"
#include "cli/ConfigComparison.h"
#include "cli/MultiPort.h"
#include "cli/ParameterWrites.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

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

// The host's name as a part of a file name: backups of several hosts may share one folder. A name
// that is not a plain host name (letters, digits, '.', '_' and '-', not starting with a dot, at most
// 63 characters) is not put into a path.
QString hostFileName()
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,62}$"));
    const QString host = QSysInfo::machineHostName();
    return plain.match(host).hasMatch() ? host : QStringLiteral("unknown-host");
}

// Makes a new, empty file of the backup folder named after the host, the port and the time (UTC), and
// gives its path. The system makes it only where no entry of that name exists (a link, even a
// dangling one, counts as one), so that two runs at once never share a file: the second takes the
// next number.
Result<QString> createBackupFile(const QString &folder, const QString &port)
{
    constexpr int MaxTries = 1000;
    const QString stem =
        QDir(folder).filePath(hostFileName() + QLatin1Char('-') + portFileName(port) + QLatin1Char('-')
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    for (int n = 1; n <= MaxTries; ++n) {
        const QString path = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".CNF");
        QFile file(path);
        if (file.open(QIODevice::NewOnly))
            return path;
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymbolicLink())
            return fileError(
                QStringLiteral("cannot make the backup %1: %2; nothing written").arg(path, file.errorString()));
    }
    return fileError(QStringLiteral("cannot make the backup: %1 names from %2.CNF on are all taken; nothing written")
                         .arg(MaxTries)
                         .arg(stem));
}

// Stores what the device held before anything is written; its path.
Result<QString> writeBackup(const QString &folder, const QString &port, const Sections &sections,
                            const QList<SectionTexts> &texts)
{
    if (!QDir().mkpath(folder))
        return fileError(QStringLiteral("cannot make the backup folder %1; nothing written").arg(folder));
    const auto path = createBackupFile(folder, port);
    if (!path)
        return path;
    const SaveResult saved = saveSections(*path, sections, texts);
    if (!saved.notSaved.isEmpty()) {
        QFile::remove(*path); // a backup that lacks values restores nothing
        return fileError(QStringLiteral("cannot write the backup: %1; nothing written").arg(saved.problem));
    }
    return path;
}

// What the file and the overrides ask the device to hold.
Result<ReferenceConfig> wantedValues(CliRun &run, const ApplyOptions &options, const Sections &asked)
{
    auto wanted = readReferenceConfig(options.path, asked, options.section == QLatin1String("all"));
    if (!wanted)
        return wanted.failure();
    for (const QString &name : wanted->skipped)
        run.report().note(QStringLiteral("apply: %1 holds no %2 section; it is left as it is").arg(options.path, name));
    for (const Override &override : options.overrides) {
        const ConfigSection *section = nullptr;
        findParameter(override.parameter->name, &section);
        const qsizetype s = wanted->sections.indexOf(section);
        if (s < 0)
            return usageError(
                QStringLiteral("--set %1: the %2 section is not applied").arg(override.parameter->name, section->name));
        wanted->texts[s][override.parameter->record - section->parameters[0].record] = override.value;
    }
    for (int s = 0; s < wanted->sections.size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            if (const auto problem = valueProblem(wanted->sections[s]->parameters[i], wanted->texts[s][i]))
                return fileError(QStringLiteral("%1: %2; nothing written").arg(options.path, *problem));
        }
    }
    return wanted;
}

QString quoted(const QString &value)
{
    return QLatin1Char('"') + visible(value) + QLatin1Char('"');
}

// The parameters whose value on the device is not the wanted one, each reported with both values: the
// writes that make the device hold the wanted values.
QList<ParameterWrite> changesNeeded(CliRun &run, const ReferenceConfig &wanted, const QList<SectionTexts> &before)
{
    QList<ParameterWrite> changes;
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

} // namespace

CommandResult runApply(CliRun &run, const QStringList &arguments)
{
    ApplyOptions options;
    QString error;
    if (!parseApplyOptions(arguments, options, error))
        return usageError(error + QStringLiteral("; see korva-cli apply --help"));
    const auto asked = sectionsArgument(options.section);
    if (!asked)
        return asked.failure();
    run.report().set(QStringLiteral("file"), options.path);
    run.report().set(QStringLiteral("check"), options.check);
    run.report().set(QStringLiteral("changed"), false);
    run.report().set(QStringLiteral("backup"), QJsonValue::Null);
    if (options.backupDir && QFileInfo::exists(*options.backupDir) && !QFileInfo(*options.backupDir).isDir())
        return fileError(QStringLiteral("the backup folder %1 is not a folder").arg(*options.backupDir));

    // The file and the overrides first: a configuration that cannot be written whole needs no device.
    const auto wanted = wantedValues(run, options, *asked);
    if (!wanted)
        return wanted.failure();
    QJsonArray sectionNames;
    for (const ConfigSection *section : wanted->sections)
        sectionNames.append(section->name);
    run.report().set(QStringLiteral("sections"), sectionNames);

    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    const auto before = readDeviceSections(**device, wanted->sections);
    if (!before)
        return before.failure();
    const QList<ParameterWrite> changes = changesNeeded(run, *wanted, *before);
    const qsizetype compared = wanted->sections.size() * SectionSize;
    const QString count = QStringLiteral("%1 of %2 parameters").arg(changes.size()).arg(compared);
    if (changes.isEmpty()) {
        run.report().line(QStringLiteral("unchanged (%1 parameters)").arg(compared));
        return std::nullopt;
    }
    if (options.check) {
        // Check mode tells what a run would do: "changed" is what would change.
        run.report().set(QStringLiteral("changed"), true);
        run.report().line(QStringLiteral("would change ") + count);
        return std::nullopt;
    }

    if (options.backupDir) {
        const auto backup = writeBackup(*options.backupDir, run.options().singlePort().value_or(defaultPortName()),
                                        wanted->sections, *before);
        if (!backup)
            return backup.failure();
        run.report().set(QStringLiteral("backup"), *backup);
        run.report().line(QStringLiteral("backup\t") + *backup);
    }
    const WriteOutcome written = writeParameters(**device, changes);
    // A write that may have been made counts as a change: the device is perhaps no longer what it was.
    run.report().set(QStringLiteral("changed"), written.mayHaveChanged());
    run.report().set(QStringLiteral("written"), QJsonArray::fromStringList(written.written));
    run.report().set(QStringLiteral("uncertain"), QJsonArray::fromStringList(written.uncertain));
    if (written.mayHaveChanged())
        run.noteDeviceChanged(changesNoted(written));
    if (written.failure)
        return written.failure;

    // The device's word that it took a value is not enough: every value is read back and compared.
    const auto after = readDeviceSections(**device, wanted->sections);
    if (!after)
        return after.failure();
    for (int s = 0; s < wanted->sections.size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            if ((*after)[s][i] != wanted->texts[s][i])
                return CliFailure{ExitDevice, FailureKind::ValueNotTaken,
                                  QStringLiteral("%1 reads %2 after writing %3")
                                      .arg(wanted->sections[s]->parameters[i].name, quoted((*after)[s][i]),
                                           quoted(wanted->texts[s][i]))};
        }
    }
    run.report().line(QStringLiteral("changed ") + count);
    return std::nullopt;
}
