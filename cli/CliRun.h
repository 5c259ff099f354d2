#pragma once

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliReport.h"
#include "cli/DeviceLink.h"
#include "cli/StderrTrafficLog.h"
#include "core/LineValue.h"
#include "core/Settings.h"
#include "link/TrafficLogFile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The port of a run without --port: the one the settings file names, else Com1.
QString defaultPortName();

// One run of one command: its options, its output, and the device once a command asks for it. The
// helpers report a failure themselves and hand back the exit status for the command to return. A run
// shares nothing with other runs, so that several can go on at once, each on a thread of its own.
class CliRun
{
public:
    // settings: those of the settings file, when the caller has read them already; else the run reads
    // them when it first needs them.
    CliRun(const CliOptions &options, const QString &command, CliOutput &output,
           std::optional<AppSettings> settings = std::nullopt);

    const CliOptions &options() const { return m_options; }
    CliReport &report() { return m_report; }
    // The settings that the serial window last confirmed: they serve whatever the command line leaves open.
    const AppSettings &settings();

    // Opens the port on first use, and the file of --log-file, if given, before any command is sent.
    // Nothing, once the reason has been reported: the command returns openStatus() then.
    DeviceLink *openDevice();
    int openStatus() const { return m_openStatus; }

    // The status of a command that has ended with status, once the traffic log of --log-file, written
    // as the command went, is known to be whole: that status, or ExitUnusable (reported) when a write
    // to the file failed.
    int finishLogFile(int status);

    // True when the command has between min and max arguments; otherwise reports a usage error.
    bool expectArguments(const QStringList &arguments, int min, int max);

    // Reports "COMMAND: message" with the given status.
    int fail(ExitStatus status, const QString &message);
    int usage(const QString &message) { return fail(ExitUsage, message); }
    // Reports the last exchange that the device did not accept, after "COMMAND: what: ".
    int deviceFailure(const QString &what);
    // Reports a reply that the device accepted but that cannot be believed (DeviceLink::replyDoubt):
    // the device's fault while the line still works, the line's once it has gone.
    int doubtFailure(const QString &message);
    // Reports what stopped a sequence at "what": the doubt about an accepted reply when there is one,
    // else the device's refusal.
    int sequenceFailure(const QString &what, const QString &doubt);

    // Why value, the value of the parameter called name, cannot go to the device and come back
    // (LineValue::Check): one sentence naming it, or nothing when it can.
    static std::optional<QString> unsendable(const QString &value, const QString &name);
    // The same for a text that is not one value, such as a whole command (LineValue::checkText).
    static std::optional<QString> unsendableText(const QString &text, const QString &name, qsizetype maxLength);

private:
    const CliOptions &m_options;
    QString m_command;
    CliOutput &m_output;
    std::optional<AppSettings> m_settings;
    CliReport m_report;
    std::unique_ptr<StderrTrafficLog> m_stderrLog; // with --log-file, --log goes through the file's log
    std::unique_ptr<TrafficLogFile> m_logFile;
    std::unique_ptr<DeviceLink> m_device; // logs into the two above, so it goes first
    int m_openStatus = ExitSuccess;
};
