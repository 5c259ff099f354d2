#pragma once

#include "core/TextIds.h"
#include "link/line/LineSettings.h"
#include "link/ports/PortsFileLine.h"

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
// Com9-Com12 = /dev/ttyACM0-3, Com13-Com16 = /dev/ttyS0-3. Nothing for a number none of them names, nor
// for one whose line in the ports file gives line settings that cannot be used.
namespace PortNames {

constexpr int FirstPort = 1;
constexpr int LastPort = 16;

// What the ports file says: the paths it gives, the line settings given beside them, and its lines
// that were skipped. A missing file is an empty file; a file that exists but cannot be read is one
// problem on line 0.
struct PortsFile
{
    QMap<int, QString> paths;
    QMap<int, LineSettings> settings;
    QList<Problem> problems;
    // The Com numbers whose line names them but cannot be used whole, with why: they name no device.
    QMap<int, Problem> unused;
};

// The ports file of this user: ports.conf in the user's configuration folder ("" when there is none).
QString portsFilePath();

// Reads a ports file: one "ComN=PATH" a line, perhaps with line settings and flow control after the
// path (see PortsFileLine); empty lines and lines starting with '#' carry nothing. A line that is none
// of these, a number outside 1-16, a path that is not absolute or a Com number given a second time is
// skipped and listed among the problems; the first line for a number holds. A line whose path is
// followed by settings that cannot be used is listed too, and leaves its Com number naming no device,
// so that nothing is opened at settings other than those the file meant to give.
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
// The line settings and flow control that the ports file gives Com n; nothing when its line gives
// none, or when KORVA_COM<n> names the device instead (the settings belong to the file's device), or
// on a system without a ports file.
std::optional<LineSettings> lineSettingsFor(int portNumber);
// Whether the user named Com n (KORVA_COM<n>, the ports file), rather than the fixed table or the system.
bool namedByUser(int portNumber);
// Why the ports file leaves Com n naming no device (its line cannot be used whole), or nothing.
std::optional<Problem> unusedBecause(int portNumber);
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

// Makes Com n name path in the ports file at filePath: the path of the line that gives Com n now is
// replaced (its line settings kept), or "ComN=PATH" is added at the end; every other line, comments and
// mistakes included, stays as it was. A path holding a blank cannot be written: the file's words are
// separated by blanks.
// The file is replaced whole or not at all, and created (with its folder) when missing.
std::optional<PinFailure> pinPort(const QString &filePath, int portNumber, const QString &path);

// The warning about the current ports file in the context's language: a first line naming the file, then
// one line for each skipped line ("line 3 \"Com3 /dev/ttyUSB1\": not of the form ComN=path"). Empty when
// the file has no problem, there is none, or the system has no ports file (see pathsAllowed).
QStringList portsFileWarning(const KorvaContext &context);

// One line of that warning: what is wrong with one line of the file (or with the whole file).
QString problemText(const KorvaContext &context, const Problem &problem);

} // namespace PortNames
