/*
 * Gathers what one run has to say and gives it the form the options ask for. Text lines go out at
 * once, while JSON members collect in m_document until finish prints them. Failures must be
 * reported before finish, or the printed document lacks them.
 */
#include "cli/CliReport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace {

// An error must stay on its one line, whatever a device reply or a file name held.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

QString jsonLinesText(const QJsonArray &documents)
{
    QString text;
    for (const QJsonValue &document : documents)
        text +=
            QString::fromUtf8(QJsonDocument(document.toObject()).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    return text;
}

// jsonLines alone turns JSON on, so a test of m_json covers both JSON forms.
CliReport::CliReport(bool json, CliOutput &output, const QString &command, bool jsonLines)
    : m_json(json || jsonLines), m_jsonLines(jsonLines), m_output(output)
{
    // Every document says which command it answers, a usage error's included.
    m_document.insert(QStringLiteral("command"), command);
}

void CliReport::useJsonLines()
{
    m_json = true;
    m_jsonLines = true;
}

void CliReport::line(const QString &text)
{
    if (!m_json)
        m_output.out(text + QLatin1Char('\n'));
}

void CliReport::set(const QString &key, const QJsonValue &value)
{
    if (m_json)
        m_document.insert(key, value);
}

int CliReport::report(const CliFailure &failure)
{
    if (failure.message.isEmpty())
        return failure.status;
    const QString text = oneLine(failure.message);
    // The exchange empties the tail as it is used, so it joins one error line only. A failure
    // without a message has returned before this and leaves the tail for the next one.
    m_output.err(QStringLiteral("korva-cli: ") + text + oneLine(std::exchange(m_errorLineTail, QString()))
                 + QLatin1Char('\n'));
    set(QStringLiteral("error"), text);
    set(QStringLiteral("error_kind"), kindName(failure.kind));
    return failure.status;
}

void CliReport::note(const QString &message)
{
    m_output.err(QStringLiteral("korva-cli: ") + oneLine(message) + QLatin1Char('\n'));
}

QJsonObject CliReport::document(int status) const
{
    // Works on a copy: "ok" stays out of m_document, so a later call may pass another status.
    QJsonObject document = m_document;
    document.insert(QStringLiteral("ok"), status == ExitSuccess);
    return document;
}

int CliReport::finish(int status)
{
    if (!m_json)
        return status;
    if (m_jsonLines) {
        // A whole document takes the place of the gathered members, an error among them. An array
        // of three ports gives three lines and an object gives one; any other value falls back to
        // document(status).
        m_output.out(jsonLinesText(m_whole.isArray()    ? m_whole.toArray()
                                   : m_whole.isObject() ? QJsonArray{m_whole}
                                                        : QJsonArray{document(status)}));
        return status;
    }
    const QJsonDocument json = m_whole.isArray()    ? QJsonDocument(m_whole.toArray())
                               : m_whole.isObject() ? QJsonDocument(m_whole.toObject())
                                                    : QJsonDocument(document(status));
    m_output.out(QString::fromUtf8(json.toJson(QJsonDocument::Indented)));
    return status;
}
