#pragma once

#include "cli/CliOptions.h"
#include "core/Settings.h"
#include "link/line/NetworkLine.h"

#include <QJsonObject>
#include <QString>

// The port and line settings one run of the tool uses: each option given on the command line, else the
// settings that the ports file gives Com n beside its path, else the value of the settings file beside
// the program, else the program's default.
struct PortChoice
{
    qint16 portNumber = 1;  // Com n, unless a device path was given
    QString path;           // the device path given with --port; empty when the port is Com n
    QString name;           // how messages name the port: "COM5 (/dev/ttyUSB4)" or the device path
    QString lineSettings;   // "19200,N,8,1"
    qint16 flowControl = 0; // 0 none, 1 XON/XOFF, 2 RTS/CTS
    NetworkOptions network; // how a network line connects, should the port be one

    // How the JSON documents name the port: "COM5", or the device path given.
    QString id() const;
    // The device that the port is: the path given, or the one Com n names (empty when it names none).
    QString devicePath() const;
};

// "COM5", "com5" or "5": the digits of the Com number; nothing when the text is not written as one.
std::optional<QString> comNumberDigits(const QString &text);

// Where the system has no device paths (Windows), the refusal of a --port that is no Com number.
QString notAComPortMessage(const QString &port);

// Works out the port of the run. settings holds the settings file's values, or the defaults when the
// file could not be read. False with a one-line reason when --port names no usable Com number.
bool choosePort(const CliOptions &options, const AppSettings &settings, PortChoice &choice, QString &error);

// How a network line of the choice connects: each from its option, else from the environment.
void chooseNetworkOptions(const CliOptions &options, PortChoice &choice);

// The line settings and flow control of the choice: each from its option, else from settings.
void chooseLineSettings(const CliOptions &options, const AppSettings &settings, PortChoice &choice);

// The members "port" and "path" of a JSON document for a port given with --port, without the settings
// file: a Com number as "COM5" with its device, a path as itself; a port that names no Com port the tool
// can use, as it was typed and without a path.
QJsonObject portMembers(const QString &typed);
