#pragma once

#include "core/TextIds.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class KorvaContext;
class QSerialPortInfo;

// How Com n becomes a device on this system. On Windows Com n is the port "COMn". Elsewhere, in this
// order: the environment variable KORVA_COM<n> when it is set and not empty; the line "ComN=PATH" of the
// ports file in the user's configuration folder; the fixed table Com1-Com8 = /dev/ttyUSB0-7,
// Com9-Com12 = /dev/ttyACM0-3, Com13-Com16 = /dev/ttyS0-3. Nothing for a number none of them names.
namespace PortNames {

constexpr int FirstPort = 1;
constexpr int LastPort = 16;

// A line of the ports file that was skipped, and why. Each kind is explained by the text of its id.
struct Problem
{
    enum Kind {
        NotComEqualsPath = TextId::PortsLineNotComEqualsPath,
        NumberOutOfRange = TextId::PortsLineNumberOutOfRange,
        NoPath = TextId::PortsLineNoPath,
        RelativePath = TextId::PortsLineRelativePath,
        GivenTwice = TextId::PortsLineGivenTwice,
        Unreadable = TextId::PortsFileUnreadable, // the whole file; line is 0
    };
    Kind kind = NotComEqualsPath;
    int line = 0;
    QString text;   // the line as it stands in the file
    int number = 0; // the Com number, for GivenTwice
};

// What the ports file says: the paths it gives, and its lines that were skipped. A missing file is
// an empty file; a file that exists but cannot be read is one problem on line 0.
struct PortsFile
{
    QMap<int, QString> paths;
    QList<Problem> problems;
};

// The ports file of this user: ports.conf in the user's configuration folder ("" when there is none).
QString portsFilePath();

// Reads a ports file: one "ComN=PATH" a line (N from 1 to 16, PATH absolute; "com" in any case, blanks
// around the name, the '=' and the path ignored); empty lines and lines starting with '#' carry nothing.
// A line that is none of these, a number outside 1-16, a path that is not absolute or a Com number
// given a second time is skipped and listed among the problems; the first line for a number holds.
PortsFile readPortsFile(const QString &path);

// Whether a port may be given by its device path, and Com n pinned to a path in the ports file: on every
// system but Windows, whose ports are only its own COMn names.
bool pathsAllowed();

// The name by which a port that the system lists is opened and shown: its device path, or "COM3" on
// Windows, as Com n names it.
QString nameOfListed(const QSerialPortInfo &port);

// The device of Com n as described above, reading the ports file afresh so that an edit takes effect
// at the next look. Problems of the file are not reported here: see PortsFileProblems.
QString portNameFor(int portNumber);
// The devices of Com 1 to 16 at once, the ports file read a single time; numbers that name nothing
// are left out.
QMap<int, QString> allPortNames();

// Why pinPort wrote nothing: Unreadable and PathUnwritable are explained by the text of their id,
// WriteFailed by the system's words in systemText.
struct PinFailure
{
    enum Kind {
        Unreadable = TextId::PortsFileUnreadable,   // the file is there but cannot be read whole: kept as it is
        PathUnwritable = TextId::PinPathUnwritable, // the path would not read back as written
        WriteFailed = TextId::PinWriteFailed,
    };
    Kind kind = WriteFailed;
    QString systemText;
};

// Makes Com n name path in the ports file at filePath: the line that gives Com n now is replaced, or
// "ComN=PATH" is added at the end; every other line, comments and mistakes included, stays as it was.
// The file is replaced whole or not at all, and created (with its folder) when missing.
std::optional<PinFailure> pinPort(const QString &filePath, int portNumber, const QString &path);

// The warning about the current ports file in the context's language: a first line naming the file, then
// one line for each skipped line ("line 3 \"Com3 /dev/ttyUSB1\": not of the form ComN=path"). Empty when
// the file has no problem, there is none, or the system has no ports file (see pathsAllowed).
QStringList portsFileWarning(const KorvaContext &context);

} // namespace PortNames
