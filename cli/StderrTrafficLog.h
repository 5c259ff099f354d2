#pragma once

#include "cli/CliOutput.h"
#include "link/log/TrafficLog.h"

// The traffic log of --log: each entry on the run's standard error as the main window shows it, the
// prefix and then the data, with every line end of the data (CR LF, a lone CR, a lone LF) as one line
// break. A terminal has no colours or bold to spare for it, so those are left out.
class StderrTrafficLog : public TrafficLog
{
public:
    explicit StderrTrafficLog(CliOutput &output) : m_output(output) {}
    void appendEntry(const TrafficEntry &entry) override;

private:
    CliOutput &m_output;
};
