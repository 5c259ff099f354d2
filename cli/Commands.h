#pragma once

#include "cli/CliFailure.h"

#include <QString>
#include <QStringList>

class CliRun;

// How a command treats several ports given with --port.
enum class PortUse {
    One,      // one port only: several are a usage error
    EachPort, // one run of the command for each port, all at the same time
    AllPorts, // the command works on every port given itself
};

// One command of korva-cli: how it is written, what --help says of it, what runs it and how it works
// with ports and files; the rest of the tool asks the table rather than naming commands.
struct CliCommand
{
    static constexpr int NoFileArgument = -1;

    struct Traits
    {
        PortUse ports = PortUse::One;
        bool autoBaud = false;     // takes --baud auto
        bool talksToDevice = true; // opens the port (and so may wait for it with --wait)
        // Which argument names a file of the port's own, in which {port} stands for the port.
        int portFileArgument = NoFileArgument;
        bool writesFile = false; // that file is written: with several ports its name needs {port}
        bool helpListsParameters = false;
        bool helpListsSections = false;
    };

    const char *name;
    const char *synopsis; // the arguments, as the help shows them
    const char *summary;  // one line for the list of commands
    const char *details;  // the rest of the command's help
    CommandResult (*run)(CliRun &run, const QStringList &arguments);
    Traits traits;
};

const CliCommand *findCliCommand(const QString &name);

QString generalHelp();
QString commandHelp(const CliCommand &command);

// The device's status, clock, versions and raw commands.
CommandResult runVersions(CliRun &run, const QStringList &arguments);
CommandResult runStatus(CliRun &run, const QStringList &arguments);
CommandResult runClearErrors(CliRun &run, const QStringList &arguments);
CommandResult runClock(CliRun &run, const QStringList &arguments);
CommandResult runSend(CliRun &run, const QStringList &arguments);
// Which ports have a device behind them.
CommandResult runScan(CliRun &run, const QStringList &arguments);
CommandResult runPing(CliRun &run, const QStringList &arguments);
// The serial ports present, with their adapters and whether they can be opened.
CommandResult runPorts(CliRun &run, const QStringList &arguments);
// The health of one or many loggers, for people and for monitoring.
CommandResult runCheck(CliRun &run, const QStringList &arguments);
// The commissioning bench: every unit plugged in configured, checked and recorded.
CommandResult runCommission(CliRun &run, const QStringList &arguments);

// The fourteen parameters, on the device and in configuration files.
CommandResult runGet(CliRun &run, const QStringList &arguments);
CommandResult runSet(CliRun &run, const QStringList &arguments);
CommandResult runPut(CliRun &run, const QStringList &arguments);
CommandResult runSave(CliRun &run, const QStringList &arguments);
CommandResult runShow(CliRun &run, const QStringList &arguments);
CommandResult runDiff(CliRun &run, const QStringList &arguments);
CommandResult runApply(CliRun &run, const QStringList &arguments);
