#pragma once

#include <QDateTime>
#include <QString>

// The device clock as the clock window and the "t"/"T" commands handle it: two texts, never parsed.
// What the device sends is kept as received, and what the user typed is sent unchanged; the device
// decides whether a date or time is acceptable.
struct ClockTexts
{
    QString date; // dd/mm/yyyy in the form the window announces
    QString time; // hh:mm:ss, 24-hour

    // Both texts present. A text of blanks counts as present: it is sent as it is.
    bool isComplete() const { return !date.isEmpty() && !time.isEmpty(); }

    // The set command: "T ", the date, one blank, the time.
    QString setCommand() const { return QStringLiteral("T ") + date + QLatin1Char(' ') + time; }

    // The texts of a moment of the PC's clock: day/month/year as 07/03/2009 and hour:minute:second on
    // the 24-hour clock as 09:05:03, whatever the regional settings of the PC.
    static ClockTexts fromPcClock(const QDateTime &moment);
    // The same for the PC's local time now. One reading serves both texts, so that time and date can
    // never come from the two sides of midnight.
    static ClockTexts fromPcClockNow();
};
