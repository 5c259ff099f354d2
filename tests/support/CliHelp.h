#pragma once

#include <QString>
#include <QStringList>

// What the programs' own --help texts name, read the way a user reads them, so that the tests of the
// manual pages, the completion and the JSON schemas follow every command and option the programs have,
// those added later included.
namespace CliHelp {

// The commands of "korva-cli --help": the first word of each entry of its "Commands:" list.
QStringList commands(const QString &generalHelp);

// Every long option (--name) that a help text names anywhere, and the short ones (-c) of its usage line
// and of its option list ("  -h, --help"); each once, in the order of the text.
QStringList options(const QString &help);

} // namespace CliHelp
