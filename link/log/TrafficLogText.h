#pragma once

#include "link/log/TrafficLog.h"

#include <QString>

class Line;

// The traffic log as text lines, the same for the main window's "Save as", its session file and
// korva-cli --log-file. An entry is one line: its direction prefix and then its data as the log shows
// it. A CR or LF that belongs to the data is written as <CR> or <LF>, so that the line ends of the file
// are only the entries' own and every byte of an exchange can still be told.
QString trafficLogLine(const QString &prefix, const QString &data);
// Bytes of the line as that line writes them: a CR or LF as <CR> or <LF>, the rest as it is.
QString trafficLogData(QString bytes);

// The same line behind the entry's time (RFC 3339, milliseconds and offset) and, on a reply, its
// round trip: "2026-12-17T14:03:22.619+01:00  101.902 ms  KORVA -> PC :  1 A1 B2>".
QString timedTrafficLogLine(const TrafficEntry &entry);

// The entry as one line of JSON Lines: ts, port, path, dir ("sent" or "received"), data (the bytes
// without the log's CR LF) and, on replies that brought a byte, rtt_ms.
QString jsonTrafficLogLine(const TrafficEntry &entry, const QString &port, const QString &path);

// A time as RFC 3339 with milliseconds and the offset from UTC: "2026-12-17T14:03:22.517+01:00".
QString rfc3339(const QDateTime &time);
// Milliseconds as the log writes them, to the microsecond: "101.902".
QString millisecondsText(double ms);
// A figure to three decimals, as the JSON documents give times: milliseconds to the microsecond (the
// most that the clock of a round trip means), seconds to the millisecond.
double toThousandths(double value);

// The first line of a log file with times: the program and its version, the port, its device path,
// the line settings and the flow control. lineDescription as describeLine gives it.
QString trafficLogHeader(const QString &lineDescription);
// "Com1 (/dev/ttyUSB0), 19200,N,8,1, no flow control" for an open line known as name; "no port open"
// otherwise.
QString describeLine(const Line &line, const QString &name);

// The text as the bytes of a text file: UTF-8 with the system's own line ends (CR LF on Windows).
QByteArray textFileBytes(const QString &text);

// Writes the text in one step (nothing is left half-written), UTF-8, with the system's line ends. A path
// that exists and is not a regular file is refused. False with the reason.
bool saveTrafficLogText(const QString &path, const QString &text, QString &error);
