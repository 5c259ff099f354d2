#include "cli/ParameterWrites.h"

#include "cli/ConfigAccess.h"
#include "cli/DeviceLink.h"
#include "link/exchange/CommandExchange.h"

WriteOutcome writeParameters(DeviceLink &device, const QList<ParameterWrite> &writes)
{
    CommandExchange &exchange = device.exchange();
    WriteOutcome outcome;
    for (const ParameterWrite &write : writes) {
        const bool accepted = exchange.Transact(write.parameter->writeCommand(write.value)).accepted();
        const std::optional<CliFailure> doubt = accepted ? writeReplyDoubt(device) : std::nullopt;
        if (accepted && !doubt) {
            outcome.written.append(write.parameter->name);
            continue;
        }
        const QString before = outcome.written.isEmpty()
                                   ? QStringLiteral("nothing written before it")
                                   : outcome.written.join(QLatin1Char(' ')) + QStringLiteral(" written");
        outcome.stoppedAt = write.parameter;
        outcome.failure = doubt.value_or(device.lastFailure())
                              .within(QStringLiteral("stopped at %1 (%2)").arg(write.parameter->name, before));
        break;
    }
    return outcome;
}
