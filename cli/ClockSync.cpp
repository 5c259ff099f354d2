/*
 * Sets the device's clock, confirms the setting, and measures how far the clock is from the PC's.
 * A setting is confirmed by reading the clock back and comparing its advance with the time that
 * really passed. That same reading is then turned into the offset, which saves another exchange.
 * Failures come back as values, and the first one ends the sequence.
 */
#include "cli/ClockSync.h"

#include "cli/ConfigAccess.h"
#include "cli/DeviceLink.h"
#include "core/EventWait.h"
#include "device/DeviceCommands.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>

#include <cmath>

namespace {

// How far apart the device takes two clock readings to be, in seconds, counting plain calendar seconds
// as the device does; nothing when either names no date and time.
std::optional<qint64> secondsBetween(const ClockTexts &from, const ClockTexts &to)
{
    const auto moment = [](const ClockTexts &clock) {
        QDateTime moment =
            QDateTime::fromString(clock.date + QLatin1Char(' ') + clock.time, QStringLiteral("d/M/yyyy H:m:s"));
        moment.setTimeZone(QTimeZone::utc());
        return moment;
    };
    const QDateTime start = moment(from);
    const QDateTime end = moment(to);
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    // Signed: from 23:59:58 to 0:00:01 on the next day gives 3, and a reading earlier than the
    // time sent gives a negative number.
    return start.secsTo(end);
}

} // namespace

namespace ClockSync {

Result<DeviceReadings::ClockReading> setAndReadBack(DeviceLink &device, const ClockTexts &clock)
{
    constexpr double ToleranceSeconds = 2;
    QElapsedTimer sinceSet;
    // Started before the command goes out, so the time for sending and reading back counts as time
    // in which the device's clock may have moved on.
    sinceSet.start();
    if (!DeviceCommands::setClock(device.exchange(), clock))
        return device.lastFailure();
    if (auto doubt = writeReplyDoubt(device))
        return *doubt;
    const auto readBack = DeviceReadings::clock(device);
    if (!readBack)
        return readBack.failure().within(QStringLiteral("the time was sent, but the clock could not be read back"));
    if (auto doubt = device.endOfRunDoubt())
        return *doubt;
    const std::optional<qint64> shown = secondsBetween(clock, readBack->texts);
    // Sent 12:00:00 and read 12:00:01 after 1.4 s, the clock is 0.4 s apart and passes; read as
    // 12:00:05 it is 3.6 s apart and fails. A reading that names no date and time fails as well.
    if (!shown || std::abs(double(*shown) - double(sinceSet.elapsed()) / 1000) > ToleranceSeconds)
        return CliFailure{
            ExitDevice, FailureKind::ClockOffset,
            QStringLiteral("the device on %1 took the time %2 %3 but reads %4 %5 %6 s later: its clock "
                           "was not set")
                .arg(device.portName(), clock.date, clock.time, readBack->texts.date, readBack->texts.time)
                .arg(double(sinceSet.elapsed()) / 1000, 0, 'f', 1)};
    return *readBack;
}

Result<double> measureOffset(DeviceLink &device, bool utc)
{
    const auto clock = DeviceReadings::clock(device);
    if (!clock)
        return clock.failure();
    // Settled before the offset is worked out, so that no figure is returned from a doubtful
    // reading.
    if (const auto doubt = device.endOfRunDoubt())
        return *doubt;
    if (const auto offset = clock->offsetSeconds(utc))
        return *offset;
    return CliFailure{ExitDevice, FailureKind::ClockInvalid,
                      QStringLiteral("the device on %1 sent the time %2 %3, which names no moment of the PC's time "
                                     "zone")
                          .arg(device.portName(), clock->texts.date, clock->texts.time)};
}

void waitForNextPcSecond()
{
    bool due = false;
    // At 250 ms past a second the timer runs 750 ms; exactly on a second it runs the full 1000. A
    // coarse timer may be off by five percent, up to 50 ms here, hence the precise one.
    QTimer::singleShot(int(1000 - QDateTime::currentMSecsSinceEpoch() % 1000), Qt::PreciseTimer,
                       [&due] { due = true; });
    sleepUntil([&due] { return due; });
}

Result<double> setFromPcClock(DeviceLink &device, bool utc)
{
    // The wait must come before the PC clock is read: the other way round, the time sent would be
    // up to a second old.
    waitForNextPcSecond();
    const ClockTexts now =
        ClockTexts::fromPcClock(utc ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime());
    const auto readBack = setAndReadBack(device, now);
    if (!readBack)
        return readBack.failure();
    return offsetAfterSetting(device, *readBack, utc);
}

// Sends nothing: the offset comes from readBack alone, and the device only lends its port name to
// the failure message.
Result<double> offsetAfterSetting(const DeviceLink &device, const DeviceReadings::ClockReading &readBack, bool utc)
{
    if (const auto offset = readBack.offsetSeconds(utc))
        return *offset;
    return CliFailure{ExitDevice, FailureKind::ClockInvalid,
                      QStringLiteral("the device on %1 reads %2 %3 after it was set, which names no moment of the "
                                     "PC's time zone")
                          .arg(device.portName(), readBack.texts.date, readBack.texts.time)};
}

} // namespace ClockSync
