#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asked for: the options that stand before the command, the command and its
// arguments. Port options that were not given stay empty; the settings file fills them later.
struct CliOptions
{
    QStringList ports;             // every port given (--port several times, or a comma-separated list)
    std::optional<QString> baud;   // decimal digits
    bool autoBaud = false;         // --baud auto: scan tries the device's baud rates
    std::optional<QString> parity; // "N", "E" or "O"
    std::optional<QString> stop;   // "1" or "2"
    std::optional<qint16> flow;    // 0 none, 1 XON/XOFF, 2 RTS/CTS
    bool log = false;
    std::optional<QString> logFile; // the traffic log, appended to this file entry by entry
    bool jsonLinesLog = false;      // --log-format jsonl: the file as JSON Lines, else as text
    bool json = false;              // --json or --jsonl: the output as JSON documents
    bool jsonLines = false;         // --jsonl: each document on one line of its own (JSON Lines)
    int timeoutMs = 5000;
    int waitSeconds = 0; // --wait: how long the port may take to appear and open; 0 tries once
    bool timeoutGiven = false;
    // Network lines: the connect time-out and the certificates; nothing given leaves the environment's
    // defaults (see NetworkOptions).
    std::optional<int> connectTimeoutMs;
    std::optional<QString> caFile;
    std::optional<QString> certFile;
    std::optional<QString> keyFile;
    bool help = false;
    bool version = false;

    QString command;
    QStringList arguments;

    // The port as typed ("COM5", "5" or a device path) when exactly one is given.
    std::optional<QString> singlePort() const
    {
        return ports.size() == 1 ? std::optional<QString>(ports.first()) : std::nullopt;
    }
};

// Digits only (no sign, no blank), as an int; nothing for anything else or a number too large.
std::optional<int> decimalNumber(const QString &text);

// A number of seconds as typed on the command line: digits, perhaps a point and up to three decimals
// (5, 0.5, 90.25); nothing for anything else.
std::optional<double> secondsNumber(const QString &text);

// Reads the program's arguments (the program name first). Options stand before the command; whatever
// follows the command is its arguments, so a value may begin with '-'. False with a one-line reason
// for anything that cannot be understood.
bool parseCliOptions(const QStringList &arguments, CliOptions &options, QString &error);
