#pragma once

#include "device/ClockTexts.h"
#include "device/StatusWord.h"

#include <QString>
#include <optional>

class CommandExchange;

// The device's versions, as the "v" reply carries them: shown as received, never checked.
struct DeviceVersions
{
    QString hardware;
    QString firmware;
};

// The two fields of an accepted "z" reply: each field's text and the status word it reads as. A missing
// field reads as 0, as an empty field does; a field outside a 16-bit word has no word.
struct StatusReading
{
    struct Field
    {
        QString text;
        std::optional<StatusWord> word;
    };
    Field general;
    Field disk;

    bool isValid() const { return general.word.has_value() && disk.word.has_value(); }
};

// The commands of the status, clock and versions functions: one exchange each, through Transact, and
// the reading of the accepted reply's fields. Nothing here marks the exchange as Busy: the caller does,
// for the whole sequence it runs. A refused or missing reply is told by whoever watches the exchange.
namespace DeviceCommands {

// "v": the hardware version, then the firmware version.
std::optional<DeviceVersions> readVersions(CommandExchange &exchange);

// "z": the general status, then the disk status.
std::optional<StatusReading> readStatus(CommandExchange &exchange);

// "Z": asks the device to clear its errors. True when the device accepted it.
bool clearErrors(CommandExchange &exchange);

// "t": the device's date, then its time, as received.
std::optional<ClockTexts> readClock(CommandExchange &exchange);

// "T date time" with both texts unchanged. True when the device accepted it.
bool setClock(CommandExchange &exchange, const ClockTexts &clock);

} // namespace DeviceCommands
