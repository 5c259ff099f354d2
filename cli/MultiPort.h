#pragma once

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct CliCommand;

// Work on several ports at once. Each port gets a run of its own (the same options, one --port) on a
// thread of its own, all going on at the same time, so that a port that fails or stays silent never
// holds up the others. Their output lines are passed on as they come, each behind its port and a tab;
// with --json their documents are gathered into one array. The exit status is the worst one.

// The output of one port's run, on the run's thread: each whole line goes to the main thread, which
// writes it behind the port's name and a tab. Lines of one port keep their order, standard output and
// error included; lines of different ports never mix within a line.
class PortOutput : public CliOutput
{
public:
    PortOutput(const QString &port, QObject *writer) : m_port(port), m_writer(writer) {}

    void out(const QString &text) override { passOn(m_out, text, writeOut); }
    void err(const QString &text) override { passOn(m_err, text, writeErr); }

    // A last line without its line end is still a line.
    void flush()
    {
        if (!m_out.isEmpty())
            out(QStringLiteral("\n"));
        if (!m_err.isEmpty())
            err(QStringLiteral("\n"));
    }

private:
    void passOn(QString &pending, const QString &text, void (*write)(const QString &))
    {
        QString lines;
        for (const QString &line : takeWholeLines(pending, text))
            lines += m_port + QLatin1Char('\t') + line + QLatin1Char('\n');
        if (!lines.isEmpty())
            QMetaObject::invokeMethod(
                m_writer, [write, lines] { write(lines); }, Qt::QueuedConnection);
    }

    QString m_port;
    QObject *m_writer;
    QString m_out;
    QString m_err;
};

// The text that stands for {port} in file names: "COM5" for a Com number, else the device path made into
// one harmless file name part (no separators, nothing that climbs out of the folder).
QString portFileName(const QString &port);

// Why the ports of one run cannot all be worked on, or nothing: two of them name one device (the same
// path, a Com number and its device, a link and what it points to), which two runs would fight over or
// report twice, or the same {port} file name part, under which one run would overwrite the other's files.
std::optional<QString> portsThatClash(const QStringList &ports);

// Replaces {port} by portFileName(port) in the command's file argument and in --log-file.
void expandPortPattern(CliOptions &options, const CliCommand &command, const QString &port);

// Calls job(index, output) for each port of ports on a thread of its own, all at the same time (up to a
// bound; more wait for one to end), and returns once every job has ended. A job's output lines are
// written by the calling thread, each behind its port and a tab, as they come; the calling thread's
// event loop runs meanwhile. A job shares nothing with the others but what they all only read; it
// hands its result back through a place of its own, such as the index-th entry of a list. ended, when
// given, is called on the calling thread with the number of jobs ended so far, each time one ends.
void runOnThreads(const QStringList &ports, const std::function<void(qsizetype, CliOutput &)> &job,
                  const std::function<void(qsizetype)> &ended = {});

// Runs the command once per port of options.ports (two or more), each with a single --port and
// otherwise the same options. Returns the worst exit status of the runs.
int runOnEachPort(const CliOptions &options, const CliCommand &command);
