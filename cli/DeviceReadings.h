#pragma once

#include "cli/CliFailure.h"
#include "core/TextIds.h"
#include "device/ClockTexts.h"
#include "device/DeviceCommands.h"

#include <QDateTime>
#include <optional>

class DeviceLink;

// Reads of the versions, status and clock that the tool can believe: one exchange each, the reply whole,
// holding its fields and nothing more, each field of the form it must have; else the failure. None of
// them waits out the end of the run (DeviceLink::endOfRunDoubt): the caller does, once, before anything
// read is printed.
namespace DeviceReadings {

// One of the two status words as the tool names it.
struct StatusWordKind
{
    const char *key;    // "general" or "disk"
    int firstBitTextId; // caption of bit 0 in the status window
    int bitCount;       // bits the device defines
    quint16 errorBits;  // the defined bits that report an error rather than the board's state

    // The status window's caption of a defined bit, in English and without its closing colon.
    QString bitName(int bit) const;
};

// General bits 8 to 10 (memory card inserted, card write-protected, configuration mode) describe the
// board; every other defined bit of both words names an error.
constexpr StatusWordKind GeneralWord{"general", TextId::GeneralStatusFirstBit, StatusWord::GeneralBitCount, 0x08FF};
constexpr StatusWordKind DiskWord{"disk", TextId::DiskStatusFirstBit, StatusWord::DiskBitCount, 0x03FF};

Result<DeviceVersions> versions(DeviceLink &device);

// Both words are 16-bit status words.
Result<StatusReading> status(DeviceLink &device);

// The device's clock together with the PC's UTC time at the middle of the exchange that read it.
struct ClockReading
{
    ClockTexts texts;
    QDateTime pcMidpoint;

    // How far the device's clock is ahead of the PC's (behind when negative), in seconds, with the
    // device's date and time read as the PC's local time, or as UTC when utc. The device shows whole
    // seconds, so its moment is taken as the middle of the second shown. Nothing for a date and time
    // that name no moment of that zone (one skipped by a change to summer time).
    std::optional<double> offsetSeconds(bool utc) const;
};
Result<ClockReading> clock(DeviceLink &device);

} // namespace DeviceReadings
