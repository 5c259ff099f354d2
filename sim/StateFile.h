#pragma once

#include "sim/DeviceParameters.h"

#include <QString>
#include <QStringList>

// Keeps the board's parameters across runs, like its non-volatile memory. The file is text, one
// parameter a line: its name, '=', and the value with blanks, control bytes, bytes above 126 and '%'
// written as %XX. Lines starting with '#' are comments.
class StateFile
{
public:
    explicit StateFile(QString path);

    const QString &path() const { return m_path; }

    // Reads the parameters; a missing file leaves the defaults. A line that names no parameter or holds a
    // value the board would refuse is skipped with a warning, the parameter keeping its default.
    // False, with error set, only when the file exists but cannot be read.
    bool load(DeviceParameters &parameters, QStringList *warnings, QString *error) const;

    // Writes all parameters, replacing the file as a whole so that a crash never leaves half of it.
    bool save(const DeviceParameters &parameters, QString *error) const;

private:
    QString m_path;
};
