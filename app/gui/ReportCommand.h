#pragma once

#include <QStringList>

#include <optional>

// conf_korva --report RECORD.jsonl REPORT.pdf [--unit N]: the commissioning bench's batch report (or the
// report of its unit N) made from a record, without a window, so that a script can make it after a
// batch of korva-cli commission.
namespace ReportCommand {

// Whether the arguments (the program's name first) ask for a report.
bool isAsked(int argc, char *argv[]);

// Makes the report in the language of the settings file and says what went wrong on standard
// error; the exit status: 0 made, 2 the command line is wrong, 3 the record or the PDF cannot be used.
// Needs a running QGuiApplication.
int run(const QStringList &arguments);

} // namespace ReportCommand
