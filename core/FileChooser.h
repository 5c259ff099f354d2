#pragma once

#include <QString>
#include <QStringList>

// The dialog in which the user picks a file (a configuration file, the saved traffic log). The program
// shows the system's file dialog; tests put a scripted chooser in its place so that no dialog ever
// blocks them.
class FileChooser
{
public:
    enum class Outcome { Chosen, Cancelled, Failed };
    struct Choice
    {
        Outcome outcome = Outcome::Cancelled;
        QString path; // full path, when chosen
    };

    virtual ~FileChooser() = default;

    // Shows an open-file dialog that also accepts the name of a file that does not exist yet.
    // filter is in the form "description|pattern|description|pattern", its first entry selected;
    // presetName is put into the file name field.
    virtual Choice choose(const QString &title, const QString &filter, const QString &presetName) = 0;
};

// Turns "description|pattern|description|pattern" into a file dialog's filter list, one entry a line
// in the form "description (patterns)" with the patterns separated by blanks. A description that
// already ends with its patterns in brackets is kept as it is.
QStringList fileDialogFilters(const QString &barSeparated);
