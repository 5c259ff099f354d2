#pragma once

#include <QWidget>

// A thin dashed white line across its width: the saving window's separators between groups.
class DashedRule : public QWidget
{
    Q_OBJECT

public:
    explicit DashedRule(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
