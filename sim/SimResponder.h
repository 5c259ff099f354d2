#pragma once

#include "sim/CommandFramer.h"
#include "sim/FaultOptions.h"
#include "sim/SimDevice.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Stands between the line and the board: hands each received command to the device, applies the
// faults to its reply and writes the traffic to the log when one is wanted.
class SimResponder
{
public:
    using LogSink = std::function<void(const QString &line)>;

    SimResponder(SimDevice &device, const FaultOptions &faults, LogSink log = {});

    // The bytes to send back for one received command; empty when nothing is to be sent.
    QByteArray respond(const CommandFramer::Frame &frame);

    bool logging() const { return bool(m_log); }
    // Logs the PC's line settings when they differ from those logged last, so that the log shows
    // the settings every command arrived with.
    void noteLineSettings(const QString &settings);
    // Logs an event of the line.
    void note(const QString &event) const { log(event); }

    // Bytes shown readably for the log: printable ASCII as is, the rest as \r, \n or \xNN.
    static QString printable(const QByteArray &bytes);

private:
    void log(const QString &line) const;

    SimDevice &m_device;
    FaultOptions m_faults;
    LogSink m_log;
    QString m_loggedLineSettings;
};
