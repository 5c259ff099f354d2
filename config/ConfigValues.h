#pragma once

#include "config/ConfigParameters.h"
#include "config/ConfigText.h"

#include <QString>

#include <optional>

// The check of a parameter's value and the reading of configuration files of either form, shared by the
// windows and korva-cli so that a value is judged the same way wherever it comes from.

// Why the value does not fit the parameter's definition: a required value missing, a code that is none
// of the list's, a text that cannot reach the device and come back, or a number outside the device's
// range. The same test serves a value about to be written, a value read from a file and a value the
// device sent, before it is stored, compared or printed. In English: korva-cli's messages and the
// details that the windows add to their own words.
std::optional<QString> valueProblem(const ConfigParameter &parameter, const QString &value);

namespace ConfigValues {

struct FileRead
{
    ConfigText::Sections sections; // a section that the file does not hold is empty
    std::optional<QString> error;  // what is wrong, naming the file (and the line or record); then no sections
};

// Reads both sections of a configuration file, a record file (*.CNF) or the text form. Every value of the
// text form has passed valueProblem; a record file's values are as stored, but none that could not
// reach the device. A record file's section whose seven texts are all empty counts as absent: the
// program never writes a section without its required values.
FileRead readFile(const QString &path);

} // namespace ConfigValues
