#include "cli/CliReport.h"

#include <QJsonDocument>

#include <cstdio>

namespace {

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// An error must stay on its one line, whatever a device reply or a file name held.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

void writeOut(const QString &text)
{
    write(stdout, text);
}

void writeErr(const QString &text)
{
    write(stderr, text);
}

void CliReport::line(const QString &text)
{
    if (!m_json)
        writeOut(text + QLatin1Char('\n'));
}

void CliReport::set(const QString &key, const QJsonValue &value)
{
    if (m_json)
        m_document.insert(key, value);
}

int CliReport::fail(ExitStatus status, const QString &message)
{
    const QString text = oneLine(message);
    writeErr(QStringLiteral("korva-cli: ") + text + QLatin1Char('\n'));
    set(QStringLiteral("error"), text);
    return status;
}

void CliReport::note(const QString &message)
{
    writeErr(QStringLiteral("korva-cli: ") + oneLine(message) + QLatin1Char('\n'));
}

int CliReport::finish(int status)
{
    if (m_json) {
        m_document.insert(QStringLiteral("ok"), status == ExitSuccess);
        writeOut(QString::fromUtf8(QJsonDocument(m_document).toJson(QJsonDocument::Indented)));
    }
    return status;
}
