#include "link/gui/TrafficLogView.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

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
    cursor.insertText(WithLineBreaks(data), format);

    if (QScrollBar *bar = m_view->verticalScrollBar())
        bar->setValue(bar->maximum());
}
