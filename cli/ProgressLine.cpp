/*
 * Shows one status text through setStatusLine, redrawn on a timer tick and on each setText, with
 * seconds counted from construction, not from the latest text.
 */
#include "cli/ProgressLine.h"

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"

#include <unistd.h>

namespace {

constexpr int RedrawMs = 250;

} // namespace

ProgressLine::ProgressLine(const CliOptions &options) : m_shown(!options.json && ::isatty(STDERR_FILENO) == 1)
{
    m_clock.start();
    m_ticker.setInterval(RedrawMs);
    connect(&m_ticker, &QTimer::timeout, this, &ProgressLine::redraw);
    if (m_shown)
        m_ticker.start();
}

ProgressLine::~ProgressLine()
{
    if (m_shown)
        setStatusLine(QString());
}

void ProgressLine::setText(const QString &text)
{
    m_text = text;
    redraw();
}

void ProgressLine::redraw()
{
    // Nothing is drawn before the first text; 1234 ms gone shows as "1.2 s".
    if (m_shown && !m_text.isEmpty())
        setStatusLine(QStringLiteral("%1, %2 s").arg(m_text).arg(double(m_clock.elapsed()) / 1000, 0, 'f', 1));
}
