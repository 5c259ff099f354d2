// korva-cli: the device from a shell, for scripts and fleets, with the program's own core.
// See korva-cli --help.

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/MultiPort.h"
#include "core/ProgramVersion.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // Must exist before the options are parsed, because QCoreApplication::arguments() needs the
    // application object.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korva-cli"));

    ProcessOutput output;
    CliOptions options;
    QString error;
    // After a failed parse the options may be half filled, so the error is reported with fixed
    // settings instead of theirs.
    if (!parseCliOptions(QCoreApplication::arguments(), options, error)) {
        return CliReport(false, output, QString())
            .report(usageError(error + QStringLiteral(" (korva-cli --help lists the options)")));
    }

    if (options.version) {
        writeOut(versionText(QStringLiteral("korva-cli")));
        return ExitSuccess;
    }
    // An empty command is an error unless help was asked for; the version request above needs no
    // command at all.
    if (options.command.isEmpty()) {
        if (options.help) {
            writeOut(generalHelp());
            return ExitSuccess;
        }
        CliReport report(options.json, output, options.command, options.jsonLines);
        return report.finish(
            report.report(usageError(QStringLiteral("no command given; korva-cli --help lists them"))));
    }

    const CliCommand *command = findCliCommand(options.command);
    if (!command) {
        CliReport report(options.json, output, options.command, options.jsonLines);
        return report.finish(report.report(
            usageError(QStringLiteral("unknown command \"%1\"; korva-cli --help lists them").arg(options.command))));
    }
    // Comes after the lookup, so --help with an unknown command is still an error. It is also
    // accepted among the command's own arguments, and it wins over the option checks below.
    if (options.help || options.arguments.contains(QLatin1String("--help"))) {
        writeOut(commandHelp(*command));
        return ExitSuccess;
    }

    if (options.autoBaud && !command->traits.autoBaud) {
        CliReport report(options.json, output, options.command, options.jsonLines);
        return report.finish(report.report(usageError(QStringLiteral("--baud auto is for scan only"))));
    }
    // A wait of 0 seconds passes for every command. A positive one is refused for a command that
    // goes through all ports, even if it talks to the device.
    if (options.waitSeconds > 0 && (!command->traits.talksToDevice || command->traits.ports == PortUse::AllPorts)) {
        CliReport report(options.json, output, options.command, options.jsonLines);
        return report.finish(report.report(usageError(
            QStringLiteral("--wait is for commands that talk to the device on a port, not %1").arg(options.command))));
    }
    if (command->traits.ports != PortUse::AllPorts) {
        // With two or more ports the whole run is handed over, and its result is the exit code;
        // the single run below is never built.
        if (options.ports.size() > 1)
            return runOnEachPort(options, *command);
        // Has to happen before CliRun is built from the options. Without a port given, the default
        // port's name is used.
        expandPortPattern(options, *command, options.singlePort() ? *options.singlePort() : defaultPortName());
    }

    CliRun run(options, options.command, output);
    const CommandResult result = command->run(run, options.arguments);
    // One port, one error line: the person who typed the port reads there which ones are present.
    if (run.portWasMissing())
        run.report().addToNextErrorLine(QStringLiteral(" Ports present: ") + DeviceLink::portsPresent());
    // The run is ended first, and what that returns is what the report finishes with as the exit
    // code.
    return run.report().finish(run.end(result));
}
