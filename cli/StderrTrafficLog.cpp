#include "cli/StderrTrafficLog.h"

#include "cli/CliReport.h"

void StderrTrafficLog::appendEntry(const QString &prefix, const QString &data, const QColor &)
{
    // A CR written as it is would send the terminal's cursor back over the text just written.
    writeErr(prefix + withLineBreaks(data));
}
