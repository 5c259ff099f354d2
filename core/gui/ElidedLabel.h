#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as its width holds, ending in "…" where it is cut,
// and the whole text in its tooltip: a long line neither widens its window nor loses its end unseen.
// Whatever matters most goes first in the text.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showWhatFits();

    QString m_fullText;
};
