#include "cli/StderrTrafficLog.h"

void StderrTrafficLog::appendEntry(const TrafficEntry &entry)
{
    // A CR written as it is would send the terminal's cursor back over the text just written.
    m_output.err(entry.prefix() + withLineBreaks(entry.data));
}
