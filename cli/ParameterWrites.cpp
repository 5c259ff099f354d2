/*
 * Sends parameter values to the device one command at a time and records how far the run got. The
 * loop ends at the first write that is not plainly accepted, so the outcome holds the names known
 * to be written, at most one uncertain name, and where and why it stopped. A later doubt can
 * downgrade that outcome through noneKnown, and changesNoted turns either state into message text.
 */
#include "cli/ParameterWrites.h"

#include "cli/ConfigAccess.h"
#include "cli/DeviceLink.h"
#include "link/exchange/CommandExchange.h"

WriteOutcome writeParameters(DeviceLink &device, const QList<ParameterWrite> &writes)
{
    CommandExchange &exchange = device.exchange();
    WriteOutcome outcome;
    for (const ParameterWrite &write : writes) {
        const CommandExchange::Result result = exchange.Transact(write.parameter->writeCommand(write.value));
        // An accepted reply is checked once more, and only one without doubt puts the name in
        // written. A refused write skips this check.
        const std::optional<CliFailure> doubt = result.accepted() ? writeReplyDoubt(device) : std::nullopt;
        if (result.accepted() && !doubt) {
            outcome.written.append(write.parameter->name);
            continue;
        }
        const bool unknown = doubt || result.outcomeUnknown();
        const QString before = outcome.written.isEmpty()
                                   ? QStringLiteral("nothing written before it")
                                   : outcome.written.join(QLatin1Char(' ')) + QStringLiteral(" written");
        const QString stop = unknown ? QStringLiteral("stopped at %1, which the device may or may not hold now (%2)")
                                     : QStringLiteral("stopped at %1 (%2)");
        if (unknown)
            outcome.uncertain.append(write.parameter->name);
        outcome.stoppedAt = write.parameter;
        // With A and B written and C refused, the context reads "stopped at C (A B written)". A
        // doubt takes precedence over the device's last failure.
        outcome.failure = doubt.value_or(device.lastFailure()).within(stop.arg(write.parameter->name, before));
        break;
    }
    return outcome;
}

void WriteOutcome::noneKnown(const CliFailure &why)
{
    // The names move before written is cleared, and the written ones come first, which keeps the
    // order of writing.
    uncertain = written + uncertain;
    written.clear();
    failure = why;
}

QString changesNoted(const WriteOutcome &outcome)
{
    QStringList parts;
    if (!outcome.written.isEmpty())
        parts << QStringLiteral("written: ") + outcome.written.join(QLatin1Char(' '));
    if (!outcome.uncertain.isEmpty())
        parts << QStringLiteral("perhaps written: ") + outcome.uncertain.join(QLatin1Char(' '));
    return parts.join(QStringLiteral("; "));
}
