#pragma once

#include "link/TrafficLog.h"

class QTextEdit;

// The traffic log shown in the main window: entries are always added at the very end, whatever the
// user has selected, and the view follows them.
class TrafficLogView : public TrafficLog
{
public:
    explicit TrafficLogView(QTextEdit *view) : m_view(view) {}
    void appendEntry(const QString &prefix, const QString &data, const QColor &color) override;

private:
    QTextEdit *m_view;
};
