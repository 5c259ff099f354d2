#pragma once

#include "config/ConfigParameters.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The text form of a configuration, for files kept in version control and edited by hand: an INI file
// in UTF-8 with a header per section and one "name = value" line per parameter.
//
//     # comment
//     [communication]
//     line = R
//     ...
//     [saving]
//     file = \LOG\DATA.TXT
//     label =
//
// Values need neither quotes nor escapes: a value that can reach the device holds no blank, no control
// character and no '>' (LineValue), so the value is every character after the first '=' with the
// blanks around it left out, backslashes, '=', '#', ';' and quotes included, and an empty value is the
// '=' alone. A line whose first character other than a blank is '#' or ';' is a comment; blank lines
// are ignored; a UTF-8 byte order mark and CR line ends are accepted. A section that is there lists
// all seven parameters, each once; a section that is not there is simply left out.
namespace ConfigText {

// The values of both sections, in the order of allSections(); a section that the file does not hold
// is empty.
using Sections = std::array<std::optional<SectionTexts>, 2>;

// Why a value does not fit its parameter, or nothing: the caller's rule, applied to every value read.
using ValueCheck = std::function<std::optional<QString>(const ConfigParameter &, const QString &)>;

struct ReadResult
{
    Sections sections;
    // The first fault, as "line N: what is wrong" (or what is missing from the whole file); the
    // sections are then not to be used.
    std::optional<QString> error;
};

// Reads the text form. Every value goes through checkValue, so a value that the file holds is one
// the caller accepts.
ReadResult read(const QByteArray &bytes, const ValueCheck &checkValue);

// Writes the text form of the sections, which read() gives back unchanged: a section that is empty
// becomes the comment "# no NAME section in this file".
QByteArray write(const Sections &sections);

// True when the path names a file of the text form rather than a record file (*.CNF, in any case).
bool isTextForm(const QString &path);

} // namespace ConfigText
