#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <functional>

// The board's real-time clock: the PC's local wall-clock time plus an offset that "T" sets.
// The clock knows no time zones or daylight saving, like a battery-backed clock chip; it counts
// plain calendar milliseconds, so any date and time that exists on the calendar can be set.
class DeviceClock
{
public:
    // Returns the PC's current local date and time; tests replace it with a fixed clock.
    using Source = std::function<QDateTime()>;

    // offsetSeconds: how far the clock runs ahead of the PC's local time at start (behind when negative).
    explicit DeviceClock(Source source = &QDateTime::currentDateTime, qint64 offsetSeconds = 0);

    // The clock as "dd/mm/yyyy" and "hh:mm:ss".
    QByteArray dateText() const;
    QByteArray timeText() const;

    // Sets the clock from exactly "dd/mm/yyyy hh:mm:ss"; false, clock untouched, for any other text
    // or for a date or time that does not exist.
    bool set(QByteArrayView text);

private:
    qint64 wallClockMs() const;
    qint64 deviceMs() const { return wallClockMs() + m_offsetMs; }

    Source m_source;
    qint64 m_offsetMs = 0;
};
