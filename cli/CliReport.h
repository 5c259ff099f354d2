#pragma once

#include "cli/CliFailure.h"
#include "cli/CliOutput.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The documents as JSON Lines: each one compact, on a line of its own.
QString jsonLinesText(const QJsonArray &documents);

// The output of one run. In text mode each line goes to standard output as soon as it is known, so a
// long read shows its progress; with --json the results are gathered into one object printed at the
// end, with --jsonl the same object on one line. Errors are one line each on standard error, in every
// mode. Both go through the run's output.
class CliReport
{
public:
    // command: as typed, the member "command" of the JSON document (empty when none was given).
    // jsonLines: each document printed on one line of its own (--jsonl) rather than indented.
    CliReport(bool json, CliOutput &output, const QString &command, bool jsonLines = false);

    bool isJson() const { return m_json; }
    // From now on the output is JSON Lines, whatever the run's options said (check's own --jsonl).
    void useJsonLines();

    // A line of text output; ignored in JSON mode.
    void line(const QString &text);
    // A member of the JSON document; ignored in text mode.
    void set(const QString &key, const QJsonValue &value);

    // Writes "korva-cli: message" to standard error and keeps the message and the kind for the JSON
    // document ("error", "error_kind"); returns the failure's status. A failure without a message
    // reports nothing.
    int report(const CliFailure &failure);
    // A remark that is no failure (nothing compared in a section, say), on standard error.
    void note(const QString &message);
    // Words for the person at the terminal, added to the next error line on standard error but not to
    // the JSON document's error, which programs read (the ports present, after a port that is not).
    void addToNextErrorLine(const QString &text) { m_errorLineTail = text; }

    // For a command whose JSON output is not one object of members (check's array of ports): finish
    // prints this value as it is instead; as JSON Lines, an array is one line per element.
    void setWholeDocument(const QJsonValue &value) { m_whole = value; }

    // The JSON document with "ok" telling whether status is ExitSuccess.
    QJsonObject document(int status) const;
    // Prints the JSON document, if any; returns status.
    int finish(int status);

private:
    bool m_json;
    bool m_jsonLines;
    CliOutput &m_output;
    QJsonObject m_document;
    QJsonValue m_whole = QJsonValue::Undefined;
    QString m_errorLineTail;
};
