#pragma once

#include <QString>
#include <QStringList>

// A short terminal session with korva-cli against a device that the tool knows as COM1, as a manual shows
// it: each command as typed after a prompt, then what the tool printed, its standard and error output as
// they came, with tabs set as a terminal sets them. A command that ends otherwise than the session means
// it to (a reading that fails, say) makes the whole session fail, so that no wrong session is shown.
class CliSession
{
public:
    CliSession(const QString &cliPath, const QString &devicePath);

    bool run();
    QString error() const { return m_error; }
    // The session as one fenced Markdown block.
    QString markdown() const;

    // What a terminal shows for a line that holds tabs: each tab moves to the next multiple of 8 columns.
    static QString expandTabs(const QString &line);

private:
    struct Command
    {
        QStringList arguments;
        int exitStatus;
    };
    bool runOne(const Command &command, const QString &workingFolder);

    QString m_cliPath;
    QString m_devicePath;
    QStringList m_lines;
    QString m_error;
};
