/*
 * Writes text to the process's two standard streams while keeping one status line at the foot of
 * the terminal. Both writers pass through one helper that wipes that line, writes the text and
 * draws the line again. The status line is shared state without a lock.
 */
#include "cli/CliOutput.h"

#include <cstdio>

namespace {

QByteArray statusLine; // shown at the foot of the terminal, without a line end

// Back to the start of the line, and the line wiped.
constexpr char ClearLine[] = "\r\x1b[K";

void writeBytes(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // The two streams are buffered apart: without the flush, text and status line could reach the
    // terminal out of order.
    std::fflush(stream);
}

void write(std::FILE *stream, const QString &text)
{
    if (!statusLine.isEmpty())
        writeBytes(stderr, ClearLine);
    writeBytes(stream, text.toUtf8());
    if (!statusLine.isEmpty())
        writeBytes(stderr, statusLine);
}

} // namespace

void setStatusLine(const QString &text)
{
    const bool wasShown = !statusLine.isEmpty();
    statusLine = text.toUtf8();
    if (wasShown || !statusLine.isEmpty())
        writeBytes(stderr, ClearLine + statusLine);
}

void writeOut(const QString &text)
{
    write(stdout, text);
}

void writeErr(const QString &text)
{
    write(stderr, text);
}

void ProcessOutput::out(const QString &text)
{
    writeOut(text);
}

void ProcessOutput::err(const QString &text)
{
    writeErr(text);
}

QStringList takeWholeLines(QString &pending, const QString &text)
{
    pending += text;
    QStringList lines;
    qsizetype end = 0;
    // With pending "ab" and text "c\nd\n\ne" the lines are "abc", "d" and an empty one, and "e"
    // stays in pending.
    while ((end = pending.indexOf(QLatin1Char('\n'))) >= 0) {
        lines.append(pending.left(end));
        pending.remove(0, end + 1);
    }
    return lines;
}
