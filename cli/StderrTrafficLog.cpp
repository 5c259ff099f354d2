#include "cli/StderrTrafficLog.h"

void StderrTrafficLog::appendEntry(const QString &prefix, const QString &data, const QColor &)
{
    // A CR written as it is would send the terminal's cursor back over the text just written.
    m_output.err(prefix + withLineBreaks(data));
}
