#pragma once

#include <QColor>
#include <QString>

// Where the traffic log's entries go: the main window's log view, or standard error for the
// command-line tool. An entry is a regular prefix followed by bold data, both in one colour.
class TrafficLog
{
public:
    virtual ~TrafficLog() = default;
    virtual void appendEntry(const QString &prefix, const QString &data, const QColor &color) = 0;
};

inline const QString SentPrefix = QStringLiteral("PC -> KORVA :  ");
inline const QString ReceivedPrefix = QStringLiteral("KORVA -> PC :  ");
inline const QColor ColorRed = QColor(255, 0, 0);
inline const QColor ColorBlue = QColor(0, 0, 255);
inline const QColor ColorGreen = QColor(0, 255, 0);
inline const QColor ColorWhite = QColor(255, 255, 255);

// How an entry's data reads on a screen: each line end of the device (CR LF, a lone CR or a lone LF)
// becomes one line break.
inline QString withLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
