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

// What a run of writes did. Only the writes in written are known to have been made. A write whose reply
// said neither yes nor no (lost, cut, garbled, or a line gone meanwhile) may or may not have been made:
// it is in uncertain, and the device counts as perhaps changed.
struct WriteOutcome
{
    QStringList written;                        // the names of the parameters written, in order
    QStringList uncertain;                      // the names of those that may or may not be written
    const ConfigParameter *stoppedAt = nullptr; // the one not known to be taken, when the run stopped
    std::optional<CliFailure> failure;          // why: "stopped at NAME (... written): REASON"

    bool mayHaveChanged() const { return !written.isEmpty() || !uncertain.isEmpty(); }
    // Whether the run stopped at a write that the device plainly refused.
    bool refused() const { return stoppedAt && !uncertain.contains(stoppedAt->name); }
    // A doubt found after the last write (a reply still owed): none of the writes is known to be made.
    void noneKnown(const CliFailure &why);
};

// What a run of writes changed or may have changed, for a message: "written: A B; perhaps written: C".
QString changesNoted(const WriteOutcome &outcome);

// Writes the values in the order given, each a parameter's write command, and stops at the first that
// the device does not accept or whose reply cannot be taken as its acceptance (writeReplyDoubt). put
// and apply write through it alike.
WriteOutcome writeParameters(DeviceLink &device, const QList<ParameterWrite> &writes);
