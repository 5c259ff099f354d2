#pragma once

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliReport.h"
#include "cli/DeviceLink.h"
#include "cli/StderrTrafficLog.h"
#include "core/LineValue.h"
#include "core/Settings.h"
#include "link/log/TrafficLogFile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The port of a run without --port: the one the settings file names, else Com1.
QString defaultPortName();

// One run of one command: its options, its output, and the device once a command asks for it. The
// command hands its failure, as a value, to end(), which reports it once. A run shares nothing with other
// runs, so that several can go on at once, each on a thread of its own.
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
    // The device, or why it cannot be used (the same failure on every later call).
    Result<DeviceLink *> openDevice();
    // Whether the port could not be opened because nothing is there: the one who runs the command may
    // want to know which ports are (DeviceLink::portsPresent), once, however many ports failed.
    bool portWasMissing() const { return m_portMissing; }

    // The usage error of a command that has fewer than min or more than max arguments; nothing when
    // their number is right.
    std::optional<CliFailure> argumentCountError(const QStringList &arguments, int min, int max) const;

    // Reports the failure at once as "COMMAND: message" (on standard error, and as the JSON document's
    // error); returns its status. For a run that goes on after a failure (check's port).
    int reportFailure(const CliFailure &failure);

    // What the command changed on the device ("label written as \"X\""). A traffic log that fails
    // afterwards is reported with it, so that its failure never reads as if the device were unchanged.
    void noteDeviceChanged(const QString &what) { m_deviceChanges.append(what); }

    // Ends the command with result: reports its failure, if any, and then whether the traffic log of
    // --log-file, written as the command went, failed to be written whole, naming what the command
    // changed on the device meanwhile. The exit status: the worse of the two.
    int end(const CommandResult &result);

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
    std::optional<CliFailure> m_openFailure;
    QStringList m_deviceChanges;
    bool m_portMissing = false;
};
