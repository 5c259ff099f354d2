#pragma once

#include <QString>
#include <QStringList>

// Where the output of one run goes: the process's standard output and error when the run is the whole
// program, a port's lines of the joined output when several ports run at once. Text is handed on as it
// is, in any pieces; line ends are the writer's.
class CliOutput
{
public:
    virtual ~CliOutput() = default;
    virtual void out(const QString &text) = 0;
    virtual void err(const QString &text) = 0;
};

// The process's standard output and error. Only the main thread writes to them: the runs of several
// ports hand their lines to it.
class ProcessOutput : public CliOutput
{
public:
    void out(const QString &text) override;
    void err(const QString &text) override;
};

// Appends text to pending and takes the whole lines out of it, without their line ends; a line not
// yet ended stays in pending. For outputs that pass text on a line at a time.
QStringList takeWholeLines(QString &pending, const QString &text);

// Writes text as it is to standard output or standard error, in UTF-8, at once.
void writeOut(const QString &text);
void writeErr(const QString &text);

// A line of progress at the foot of a terminal (ProgressLine): written to standard error without a line
// end, replaced by the next one, removed by an empty text. writeOut and writeErr clear it before their
// text and write it again after it, so that it never mixes with the output.
void setStatusLine(const QString &text);
