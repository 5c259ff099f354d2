#pragma once

#include "cli/CliOptions.h"

#include <QString>
#include <QStringList>

#include <functional>

class CliOutput;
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

// Calls job(index, output) for each port of ports on a thread of its own, all at the same time (up to a
// bound; more wait for one to end), and returns once every job has ended. A job's output lines are
// written by the calling thread, each behind its port and a tab, as they come; the calling thread's
// event loop runs meanwhile. A job shares nothing with the others but what they all only read; it
// hands its result back through a place of its own, such as the index-th entry of a list.
void runOnThreads(const QStringList &ports, const std::function<void(qsizetype, CliOutput &)> &job);

// Runs the command once per port of options.ports (two or more), each with a single --port and
// otherwise the same options. Returns the worst exit status of the runs.
int runOnEachPort(const CliOptions &options, const CliCommand &command);
