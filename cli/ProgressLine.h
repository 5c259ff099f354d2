#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

struct CliOptions;

// One line on standard error that tells how long work is going: what is done, what is being tried, and
// the time gone, redrawn in place a few times a second and cleared at the end. It is for a person at a
// terminal only: nothing is written when standard error is a file or a pipe, or with --json. Output
// lines written meanwhile (writeOut, writeErr) clear it first and bring it back after them. Main thread
// only, with its event loop turning.
class ProgressLine : public QObject
{
public:
    explicit ProgressLine(const CliOptions &options);
    ~ProgressLine() override;

    // What the line says before the time gone, such as "scan: 3 of 17 ports done, trying 57600,N,8,1".
    void setText(const QString &text);

private:
    void redraw();

    bool m_shown;
    QString m_text;
    QElapsedTimer m_clock;
    QTimer m_ticker;
};
