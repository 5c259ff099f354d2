/*
 * Keeps the full text aside and cuts a fresh display copy from it whenever the text or the width
 * changes.
 */
#include "core/gui/ElidedLabel.h"

#include <QResizeEvent>

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    showWhatFits();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showWhatFits();
}

void ElidedLabel::showWhatFits()
{
    // Clamped below to 0 for very narrow labels.
    const int room = contentsRect().width() - 2 * margin() - 2 * indent();
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, room)));
}
