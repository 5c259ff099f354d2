#pragma once

#include "cli/CliOptions.h"

#include <QString>
#include <QStringList>

struct CliCommand;

// Work on several ports at once. Each port gets a run of its own (the same options, one --port) on a
// thread of its own, all going on at the same time, so that a port that fails or stays silent never
// holds up the others. Their output lines are passed on as they come, each behind its port and a tab;
// with --json their documents are gathered into one array. The exit status is the worst one.

// The text that stands for {port} in file names: "COM5" for a Com number, else the device path made into
// one harmless file name part (no separators, nothing that climbs out of the folder).
QString portFileName(const QString &port);

// Replaces {port} by portFileName(port) in the command's file argument and in --log-file.
void expandPortPattern(CliOptions &options, const CliCommand &command, const QString &port);

// Runs the command once per port of options.ports (two or more), each with a single --port and
// otherwise the same options. Returns the worst exit status of the runs.
int runOnEachPort(const CliOptions &options, const CliCommand &command);
