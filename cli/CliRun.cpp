/*
 * Carries one command from its options to its exit status. openDevice chooses and opens the port,
 * then the traffic log, and keeps the device or the failure for later calls. At the end the
 * command's own failure is reported first and a failed log after it. The run holds references to
 * the options and the output, so both must outlive it.
 */
#include "cli/CliRun.h"

#include "core/AnsiText.h"
#include "core/KorvaContext.h"
#include "core/Settings.h"
#include "core/SettingsLocation.h"
#include "core/TextTable.h"
#include "link/ports/PortNames.h"

#include <QCoreApplication>

#include <algorithm>

CliRun::CliRun(const CliOptions &options, const QString &command, CliOutput &output,
               std::optional<AppSettings> settings)
    : m_options(options), m_command(command), m_output(output), m_settings(std::move(settings)),
      m_report(options.json, output, command, options.jsonLines)
{
    if (options.logFile) {
        // Made before the file log, which takes its pointer; without --log that pointer is null.
        if (options.log)
            m_stderrLog = std::make_unique<StderrTrafficLog>(output);
        m_logFile = std::make_unique<TrafficLogFile>(
            *options.logFile, options.jsonLinesLog ? TrafficLogFile::Format::JsonLines : TrafficLogFile::Format::Text,
            m_stderrLog.get());
    }
}

QString defaultPortName()
{
    return QStringLiteral("COM%1").arg(settingsInUse(QCoreApplication::applicationDirPath()).PcPort);
}

const AppSettings &CliRun::settings()
{
    // Read once and kept, so that the whole run works with the same settings even if the file
    // changes meanwhile.
    if (!m_settings)
        m_settings = settingsInUse(QCoreApplication::applicationDirPath());
    return *m_settings;
}

Result<DeviceLink *> CliRun::openDevice()
{
    if (m_device)
        return m_device.get();
    // A failed open is not tried again: later calls get the first failure back, and the time of
    // --wait is spent once.
    if (m_openFailure)
        return *m_openFailure;
    const auto failed = [this](const CliFailure &failure) {
        m_openFailure = failure;
        return failure;
    };
    // The settings that the serial window last confirmed serve whatever the command line leaves open.
    PortChoice choice;
    QString error;
    if (!choosePort(m_options, settings(), choice, error))
        return failed(usageError(error));
    if (choice.path.isEmpty()) {
        // Com n may come from the user's ports file: its skipped lines are named, as the serial window does.
        KorvaContext english(nullptr);
        english.setLanguageOffset(EnglishOffset);
        for (const QString &warning : PortNames::portsFileWarning(english))
            m_report.note(QStringLiteral("warning: ") + warning);
    }
    m_report.set(QStringLiteral("port"), choice.id());
    m_report.set(QStringLiteral("path"), choice.devicePath());
    // The link gets the output for its log only when there is no log file; with one, --log is
    // already served through m_stderrLog.
    auto device =
        std::make_unique<DeviceLink>(choice, m_options.timeoutMs, m_options.log && !m_logFile ? &m_output : nullptr);
    if (!device->open(error, m_options.waitSeconds)) {
        // The link is destroyed on return, so what it knows about the missing port is saved first.
        m_portMissing = device->portWasMissing();
        return failed({ExitUnusable, FailureKind::PortUnusable, error});
    }
    // What the line took unconfirmed (a device server that does not confirm flow control) is said once.
    if (const QString note = device->line().openingNote(); !note.isEmpty())
        m_report.note(QStringLiteral("warning: %1: %2").arg(choice.name, note));
    // Opened once the port is: a port that fails leaves no empty log behind, and a log that cannot be
    // written stops the command before it has changed anything on the device.
    if (m_logFile) {
        // The link still belongs to the local variable here. If the log cannot be opened, the
        // return closes the attempt with m_device empty, so the command never gets a device whose
        // traffic goes unrecorded.
        if (!m_logFile->open(error))
            return failed(
                fileError(QStringLiteral("cannot write the traffic log to %1: %2").arg(*m_options.logFile, error)));
        m_logFile->setPort(choice.id(), device->line().address());
        device->exchange().setLog(m_logFile.get());
    }
    // From here the run owns the link; callers hold a plain pointer that is good only as long as
    // the run.
    m_device = std::move(device);
    return m_device.get();
}

std::optional<CliFailure> CliRun::argumentCountError(const QStringList &arguments, int min, int max) const
{
    if (arguments.size() >= min && arguments.size() <= max)
        return std::nullopt;
    QString message =
        arguments.size() < min ? QStringLiteral("missing argument") : QStringLiteral("too many arguments");
    // Options written after the command land here as arguments.
    for (const QString &argument : arguments.mid(max)) {
        // Only the surplus arguments are looked at: with max 3 the fourth is the first one
        // checked. With too few arguments mid(max) is empty and no hint is added. The first match
        // is enough.
        if (argument.startsWith(QLatin1Char('-'))) {
            message += QStringLiteral(" (%1: options go before the command)").arg(argument);
            break;
        }
    }
    return usageError(message + QStringLiteral("; see korva-cli %1 --help").arg(m_command));
}

int CliRun::reportFailure(const CliFailure &failure)
{
    return m_report.report(failure.within(m_command));
}

int CliRun::end(const CommandResult &result)
{
    const int status = result ? reportFailure(*result) : int(ExitSuccess);
    if (!m_logFile || !m_logFile->failed())
        return status;
    QString message =
        QStringLiteral("cannot write the traffic log to %1: %2").arg(*m_options.logFile, m_logFile->errorString());
    // With two changes noted the message reads "the device was changed (first; second), but cannot
    // write the traffic log to ...".
    if (!m_deviceChanges.isEmpty())
        message = QStringLiteral("the device was changed (%1), but ").arg(m_deviceChanges.join(QStringLiteral("; ")))
                  + message;
    // The larger exit code counts as the worse, so a log failure can raise the status but not
    // lower it. When the command failed too, both errors have their line on standard error, while
    // the JSON document keeps the later one, as its members are replaced by key.
    return std::max(status, reportFailure(fileError(message)));
}

std::optional<QString> CliRun::unsendable(const QString &value, const QString &name)
{
    if (const auto problem = LineValue::check(value))
        return LineValue::describe(*problem, name, EnglishOffset);
    return std::nullopt;
}

std::optional<QString> CliRun::unsendableText(const QString &text, const QString &name, qsizetype maxLength)
{
    if (const auto problem = LineValue::checkText(text, maxLength))
        return LineValue::describe(*problem, name, EnglishOffset);
    return std::nullopt;
}
