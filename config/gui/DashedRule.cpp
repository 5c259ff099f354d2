/*
 * Draws a dashed line one pixel wide at half the widget's height; the widget stretches sideways
 * but keeps the hinted height of 3, which puts the line at y = 1.
 */
#include "config/gui/DashedRule.h"

#include <QPainter>

DashedRule::DashedRule(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DashedRule::sizeHint() const
{
    return {100, 3};
}

QSize DashedRule::minimumSizeHint() const
{
    return {10, 3};
}

void DashedRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    const int y = height() / 2;
    painter.drawLine(0, y, width() - 1, y);
}
