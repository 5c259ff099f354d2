#pragma once

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/DeviceLink.h"
#include "core/LineValue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One run of one command: its options, its output, and the device once a command asks for it. The
// helpers report a failure themselves and hand back the exit status for the command to return.
class CliRun
{
public:
    CliRun(const CliOptions &options, const QString &command);

    const CliOptions &options() const { return m_options; }
    CliReport &report() { return m_report; }

    // Opens the port on first use. Nothing, once the reason has been reported: the command returns
    // openStatus() then.
    DeviceLink *openDevice();
    int openStatus() const { return m_openStatus; }

    // True when the command has between min and max arguments; otherwise reports a usage error.
    bool expectArguments(const QStringList &arguments, int min, int max);

    // Reports "COMMAND: message" with the given status.
    int fail(ExitStatus status, const QString &message);
    int usage(const QString &message) { return fail(ExitUsage, message); }
    // Reports the last exchange that the device did not accept, after "COMMAND: what: ".
    int deviceFailure(const QString &what);

    // Why text, the value of the parameter or argument called name, cannot go to the device and come
    // back (LineValue): one sentence naming it, or nothing when it can.
    static std::optional<QString> unsendable(const QString &text, const QString &name,
                                             qsizetype maxLength = LineValue::MaxLength);

private:
    const CliOptions &m_options;
    QString m_command;
    CliReport m_report;
    std::unique_ptr<DeviceLink> m_device;
    int m_openStatus = ExitSuccess;
};
