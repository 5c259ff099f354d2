#pragma once

#include "cli/CliFailure.h"
#include "config/ConfigParameters.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DeviceLink;

// One value to write into the device.
struct ParameterWrite
{
    const ConfigParameter *parameter;
    QString value;
};

// What a run of writes did. Only the writes in written are known to have been made: a reply that cannot
// be believed leaves the one it stopped at unknown.
struct WriteOutcome
{
    QStringList written;                        // the names of the parameters written, in order
    const ConfigParameter *stoppedAt = nullptr; // the one not taken, when the run stopped
    std::optional<CliFailure> failure;          // why: "stopped at NAME (... written): REASON"
};

// Writes the values in the order given, each a parameter's write command, and stops at the first that
// the device does not accept or whose reply cannot be taken as its acceptance (writeReplyDoubt). put
// and apply write through it alike.
WriteOutcome writeParameters(DeviceLink &device, const QList<ParameterWrite> &writes);
