#pragma once

#include "cli/CliFailure.h"
#include "cli/DeviceReadings.h"
#include "device/ClockTexts.h"

class DeviceLink;

// Setting the device's clock from the PC's and measuring how far off it is: what clock sync and the
// commissioning bench share.
namespace ClockSync {

// The clock's offset (device minus PC, in seconds) from a reading that can be believed: the run's end
// is waited out before the value is taken.
Result<double> measureOffset(DeviceLink &device, bool utc);

// Sets the clock and reads it back: a device may say yes and keep its old time. The reading must show
// the time set, moved on by the seconds gone since it was sent, give or take the device's whole
// seconds and the exchanges' own time. The values must have been checked as sendable.
Result<DeviceReadings::ClockReading> setAndReadBack(DeviceLink &device, const ClockTexts &clock);

// Sleeps, the event loop turning, until the PC clock begins its next second: the device counts whole
// seconds from the moment it is set, so set then it starts in step with the PC rather than up to a
// second behind.
void waitForNextPcSecond();

// The offset of a clock just set, from its reading back; a failure when that reading names no moment
// of the PC's time zone.
Result<double> offsetAfterSetting(const DeviceLink &device, const DeviceReadings::ClockReading &readBack, bool utc);

// Sets the clock to the PC's time (UTC or local) at the start of the PC's next second and reads it
// back; the offset after, measured on the reading back.
Result<double> setFromPcClock(DeviceLink &device, bool utc);

} // namespace ClockSync
