#pragma once

#include "sim/FaultOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Everything the command line of korva-sim can say.
struct SimOptions
{
    QString linkPath;  // empty: no link
    QString statePath; // empty: parameters live only as long as the run
    bool log = false;
    bool help = false;
    QByteArray hardwareVersion;
    QByteArray firmwareVersion;
    quint16 generalStatus = 0;
    quint16 diskStatus = 0;
    qint64 clockOffsetSeconds = 0; // the board's clock against the PC's local time at start
    FaultOptions faults;
};

// Reads the arguments (the program name first, as in argv). False, with error set, for an unknown
// option or a value out of range.
bool parseSimOptions(const QStringList &arguments, SimOptions *options, QString *error);

// The text of --help: every option, every command and reply, and the rules the board applies.
QString simHelpText();
