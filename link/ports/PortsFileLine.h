#pragma once

#include "core/TextIds.h"
#include "link/line/LineSettings.h"

#include <QString>

#include <optional>
#include <variant>

namespace PortNames {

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
        // The line names Com n and its path, but what follows the path cannot be used: Com n is then
        // left unused rather than opened at settings the user did not give.
        BadLineSettings = TextId::PortsLineBadSettings,
        BadFlow = TextId::PortsLineBadFlow,
        TooManyWords = TextId::PortsLineTooManyWords,
        BadNetworkAddress = TextId::PortsLineBadNetworkAddress,
    };
    Kind kind = NotComEqualsPath;
    int line = 0;
    QString text;   // the line as it stands in the file
    int number = 0; // the Com number, for GivenTwice and the kinds that leave it unused

    // Whether Com n is left unused by this problem (rather than the line merely being skipped).
    bool blocksPort() const
    {
        return kind == BadLineSettings || kind == BadFlow || kind == TooManyWords || kind == BadNetworkAddress;
    }
};

// One line of the ports file that maps a Com number: "ComN = PATH", optionally followed by the line
// settings of the device there and its flow control, "COM5 = /dev/ttyUSB0 9600,N,8,1 none". The name is
// "com" in any case; blanks around the name, the '=' and between the words are ignored. The path is one
// word (device paths hold no blanks): an absolute device path, or a network line ("rfc2217://host:4001",
// see NetworkAddress), whose settings are asked of the device server. The settings are rate,parity,data bits,stop bits: a rate of the
// serial window's list, parity N, E or O, 8 data bits (all the device speaks), 1 or 2 stop bits. The flow
// control is none, xonxoff or rtscts, as korva-cli's --flow names it; none when it is left out.
struct PortsFileLine
{
    int number = 0;
    QString path;
    std::optional<LineSettings> settings; // nothing: the line gives only the path

    // Reads a line that is neither empty nor a comment, its ends already trimmed. A problem's kind, with
    // number filled in as far as it was read, when the line cannot be used whole.
    static std::variant<PortsFileLine, Problem> parse(const QString &line);

    // The line as the file holds it, in the form that parse reads back to the same values.
    QString text() const;
};

} // namespace PortNames
