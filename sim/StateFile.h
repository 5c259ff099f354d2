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
    // A failed write is reported and leaves the file as it was.
    bool save(const DeviceParameters &parameters, QString *error) const;

    // The file's content for the parameters, and the parameters from a content (warnings name the
    // line as "<name> line N"): what load and save read and write.
    static QByteArray text(const DeviceParameters &parameters);
    static void parse(const QByteArray &content, const QString &name, DeviceParameters &parameters,
                      QStringList *warnings);

private:
    QString m_path;
};
