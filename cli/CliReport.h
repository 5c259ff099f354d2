#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Exit statuses of korva-cli.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitDevice = 1,   // the device refused or did not answer; diff found differences
    ExitUsage = 2,    // the command line cannot be understood
    ExitUnusable = 3, // the port or a file could not be used
};

// The output of one run. In text mode each line goes to standard output as soon as it is known, so a
// long read shows its progress; with --json the results are gathered into one object printed at the
// end. Errors are one line each on standard error, in both modes.
class CliReport
{
public:
    explicit CliReport(bool json) : m_json(json) {}

    bool isJson() const { return m_json; }

    // A line of text output; ignored in JSON mode.
    void line(const QString &text);
    // A member of the JSON document; ignored in text mode.
    void set(const QString &key, const QJsonValue &value);

    // Writes "korva-cli: message" to standard error, keeps it for the JSON document and returns status.
    int fail(ExitStatus status, const QString &message);
    // A remark that is no failure (nothing compared in a section, say), on standard error.
    static void note(const QString &message);

    // Prints the JSON document, if any, with "ok" telling whether status is ExitSuccess; returns status.
    int finish(int status);

private:
    bool m_json;
    QJsonObject m_document;
};

// Writes text as it is to standard output or standard error, in UTF-8.
void writeOut(const QString &text);
void writeErr(const QString &text);
