#include "link/gui/TrafficLogView.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// A line end of the device (CR LF, a lone CR or a lone LF) shows as one line break.
QString withLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

void TrafficLogView::appendEntry(const QString &prefix, const QString &data, const QColor &color)
{
    // A cursor of our own leaves the user's selection and caret alone.
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);

    QTextCharFormat format;
    format.setForeground(color);
    format.setFontWeight(QFont::Normal);
    cursor.insertText(prefix, format);
    format.setFontWeight(QFont::Bold);
    cursor.insertText(withLineBreaks(data), format);

    if (QScrollBar *bar = m_view->verticalScrollBar())
        bar->setValue(bar->maximum());
}
