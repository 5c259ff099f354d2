// send: one raw command, and the reply as it came, written as the traffic log writes it: line ends as <CR>
// and <LF>, any other control character (a NUL, an ESC that would steer the terminal) as \xNN.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "config/ConfigParameters.h"
#include "core/AnsiText.h"
#include "link/exchange/CommandExchange.h"
#include "link/log/TrafficLogText.h"

CommandResult runSend(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 1, 1))
        return failure;
    const QString &text = arguments[0];
    if (const auto problem = CliRun::unsendableText(text, QStringLiteral("TEXT"), CommandExchange::MaxCommandLength))
        return usageError(*problem + QStringLiteral(" Nothing sent."));
    // A parameter's write takes everything after its blank as the value: one that no read could give
    // back would leave the device holding what nothing can read.
    if (const ConfigParameter *parameter = findWrittenParameter(text)) {
        if (const auto problem = CliRun::unsendable(text.mid(2), parameter->name))
            return usageError(*problem + QStringLiteral(" Nothing sent."));
    }
    const auto device = run.openDevice();
    if (!device)
        return device.failure();
    CommandExchange &exchange = (*device)->exchange();
    const CommandExchange::Result result = exchange.Transact(text);
    const bool accepted = result.accepted();
    // Whatever came back is what the user asked to see, a refusal included.
    const QString reply = result.replyText();
    if (!result.reply.isEmpty())
        run.report().line(visible(trafficLogData(reply), -1)); // at most a reply's 100 bytes
    run.report().set(QStringLiteral("sent"), text);
    run.report().set(QStringLiteral("reply"), reply);
    run.report().set(QStringLiteral("accepted"), accepted);
    if (!accepted)
        return (*device)->lastFailure();
    return (*device)->onlyReplyDoubt();
}
