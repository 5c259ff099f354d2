#include "device/DeviceCommands.h"

#include "link/CommandExchange.h"

namespace {

// Sends one command; true when the device accepted it and its fields may be read from byte 3 on.
bool transact(CommandExchange &exchange, const QString &command)
{
    exchange.CommandText = command;
    if (!exchange.Transact())
        return false;
    exchange.startFields();
    return true;
}

// The two text fields of an accepted reply, in reply order, into a pair of texts (versions, clock).
template<typename Texts>
std::optional<Texts> readTwoTexts(CommandExchange &exchange, const QString &command)
{
    if (!transact(exchange, command))
        return std::nullopt;
    QString first = exchange.NextField();
    QString second = exchange.NextField();
    return Texts{first, second};
}

StatusReading::Field takeStatusField(CommandExchange &exchange)
{
    StatusReading::Field field;
    field.text = exchange.NextField();
    field.word = StatusWord::fromNumber(CommandExchange::leadingNumber(field.text));
    return field;
}

} // namespace

namespace DeviceCommands {

std::optional<DeviceVersions> readVersions(CommandExchange &exchange)
{
    return readTwoTexts<DeviceVersions>(exchange, QStringLiteral("v"));
}

std::optional<StatusReading> readStatus(CommandExchange &exchange)
{
    if (!transact(exchange, QStringLiteral("z")))
        return std::nullopt;
    StatusReading reading;
    reading.general = takeStatusField(exchange);
    reading.disk = takeStatusField(exchange);
    return reading;
}

bool clearErrors(CommandExchange &exchange)
{
    exchange.CommandText = QStringLiteral("Z");
    return exchange.Transact();
}

std::optional<ClockTexts> readClock(CommandExchange &exchange)
{
    return readTwoTexts<ClockTexts>(exchange, QStringLiteral("t"));
}

bool setClock(CommandExchange &exchange, const ClockTexts &clock)
{
    exchange.CommandText = clock.setCommand();
    return exchange.Transact();
}

} // namespace DeviceCommands
