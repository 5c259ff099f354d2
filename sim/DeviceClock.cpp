#include "sim/DeviceClock.h"

#include <QString>

#include <optional>

namespace {

constexpr qint64 MsPerDay = 24 * 60 * 60 * 1000;

// Calendar milliseconds: days since the start of the Julian period plus the time of day.
qint64 calendarMs(QDate date, QTime time)
{
    return date.toJulianDay() * MsPerDay + time.msecsSinceStartOfDay();
}

// Reads the decimal digits of text[from, from + count); nullopt if any of them is not a digit.
std::optional<int> digitsAt(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

DeviceClock::DeviceClock(Source source, qint64 offsetSeconds)
    : m_source(std::move(source)), m_offsetMs(offsetSeconds * 1000)
{
}

qint64 DeviceClock::wallClockMs() const
{
    const QDateTime local = m_source();
    return calendarMs(local.date(), local.time());
}

QByteArray DeviceClock::dateText() const
{
    const QDate date = QDate::fromJulianDay(deviceMs() / MsPerDay);
    return QString::asprintf("%02d/%02d/%04d", date.day(), date.month(), date.year()).toLatin1();
}

QByteArray DeviceClock::timeText() const
{
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(deviceMs() % MsPerDay));
    return QString::asprintf("%02d:%02d:%02d", time.hour(), time.minute(), time.second()).toLatin1();
}

bool DeviceClock::set(QByteArrayView text)
{
    // dd/mm/yyyy hh:mm:ss, with every separator in its place.
    if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return false;
    const auto day = digitsAt(text, 0, 2), month = digitsAt(text, 3, 2), year = digitsAt(text, 6, 4);
    const auto hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (!day || !month || !year || !hour || !minute || !second)
        return false;
    const QDate date(*year, *month, *day);
    if (!date.isValid() || *year < 1 || *hour > 23 || *minute > 59 || *second > 59)
        return false;
    // The offset counts from this very moment, so the seconds start ticking from zero like a chip's.
    m_offsetMs = calendarMs(date, QTime(*hour, *minute, *second)) - wallClockMs();
    return true;
}
