#include "device/ClockTexts.h"

ClockTexts ClockTexts::fromPcClock(const QDateTime &moment)
{
    const QTime clock = moment.time();
    const QDate day = moment.date();
    // Fixed formats: the locale's date and time patterns (order, separators, AM/PM) must not apply.
    ClockTexts texts;
    texts.time = QString::asprintf("%02d:%02d:%02d", clock.hour(), clock.minute(), clock.second());
    texts.date = QString::asprintf("%02d/%02d/%04d", day.day(), day.month(), day.year());
    return texts;
}

ClockTexts ClockTexts::fromPcClockNow()
{
    return fromPcClock(QDateTime::currentDateTime());
}
