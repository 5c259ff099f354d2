#include "cli/CliRun.h"

#include "core/AnsiText.h"
#include "core/KorvaContext.h"
#include "core/Settings.h"
#include "core/SettingsLocation.h"
#include "core/TextTable.h"
#include "link/PortNames.h"

#include <QCoreApplication>

#include <algorithm>

CliRun::CliRun(const CliOptions &options, const QString &command, CliOutput &output,
               std::optional<AppSettings> settings)
    : m_options(options), m_command(command), m_output(output), m_settings(std::move(settings)),
      m_report(options.json, output, command)
{
    if (options.logFile) {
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
    if (!m_settings)
        m_settings = settingsInUse(QCoreApplication::applicationDirPath());
    return *m_settings;
}

DeviceLink *CliRun::openDevice()
{
    if (m_device || m_openStatus != ExitSuccess)
        return m_device.get(); // the failure, if any, has been reported once already
    // The settings that the serial window last confirmed serve whatever the command line leaves open.
    PortChoice choice;
    QString error;
    if (!choosePort(m_options, settings(), choice, error)) {
        m_openStatus = usage(error);
        return nullptr;
    }
    if (choice.path.isEmpty()) {
        // Com n may come from the user's ports file: its skipped lines are named, as the serial window does.
        KorvaContext english(nullptr);
        english.setLanguageOffset(EnglishOffset);
        for (const QString &warning : PortNames::portsFileWarning(english))
            m_report.note(QStringLiteral("warning: ") + warning);
    }
    m_report.set(QStringLiteral("port"), choice.id());
    m_report.set(QStringLiteral("path"), choice.devicePath());
    auto device =
        std::make_unique<DeviceLink>(choice, m_options.timeoutMs, m_options.log && !m_logFile ? &m_output : nullptr);
    if (!device->open(error, m_options.waitSeconds)) {
        m_openStatus = fail(ExitUnusable, error);
        return nullptr;
    }
    // Opened once the port is: a port that fails leaves no empty log behind, and a log that cannot be
    // written stops the command before it has changed anything on the device.
    if (m_logFile) {
        if (!m_logFile->open(error)) {
            m_openStatus = fail(
                ExitUnusable, QStringLiteral("cannot write the traffic log to %1: %2").arg(*m_options.logFile, error));
            return nullptr;
        }
        m_logFile->setPort(choice.id(), device->line().address());
        device->exchange().setLog(m_logFile.get());
    }
    m_device = std::move(device);
    return m_device.get();
}

int CliRun::finishLogFile(int status)
{
    if (!m_logFile || !m_logFile->failed())
        return status;
    return std::max(status, fail(ExitUnusable, QStringLiteral("cannot write the traffic log to %1: %2")
                                                   .arg(*m_options.logFile, m_logFile->errorString())));
}

bool CliRun::expectArguments(const QStringList &arguments, int min, int max)
{
    if (arguments.size() >= min && arguments.size() <= max)
        return true;
    QString message =
        arguments.size() < min ? QStringLiteral("missing argument") : QStringLiteral("too many arguments");
    // Options written after the command land here as arguments.
    for (const QString &argument : arguments.mid(max)) {
        if (argument.startsWith(QLatin1Char('-'))) {
            message += QStringLiteral(" (%1: options go before the command)").arg(argument);
            break;
        }
    }
    usage(message + QStringLiteral("; see korva-cli %1 --help").arg(m_command));
    return false;
}

int CliRun::fail(ExitStatus status, const QString &message)
{
    return m_report.fail(status, m_command + QStringLiteral(": ") + message);
}

int CliRun::deviceFailure(const QString &what)
{
    const DeviceLink::Failure failure = m_device->lastFailure();
    return fail(failure.status, what.isEmpty() ? failure.message : what + QStringLiteral(": ") + failure.message);
}

int CliRun::doubtFailure(const QString &message)
{
    return fail(m_device && m_device->line().isOpen() ? ExitDevice : ExitUnusable, message);
}

int CliRun::sequenceFailure(const QString &what, const QString &doubt)
{
    return doubt.isEmpty() ? deviceFailure(what) : doubtFailure(what + QStringLiteral(": ") + doubt);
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
