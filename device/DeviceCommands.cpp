/*
 * Each function sends one command through Transact and turns the accepted reply into a typed
 * result. Replies with two texts share readTwoTexts, while status fields also pass through
 * StatusWord. An empty optional or false means the command was not accepted.
 */
#include "device/DeviceCommands.h"

#include "link/exchange/CommandExchange.h"

namespace {

// The two text fields of an accepted reply, in reply order, into a pair of texts (versions, clock).
template<typename Texts>
std::optional<Texts> readTwoTexts(CommandExchange &exchange, const QString &command)
{
    const CommandExchange::Result result = exchange.Transact(command);
    if (!result.accepted())
        return std::nullopt;
    ReplyFields fields = result.fields();
    QString first = fields.NextField();
    QString second = fields.NextField();
    // Filled by position, so the member order of Texts must match the reply: hardware then
    // firmware, date then time.
    return Texts{first, second};
}

// Takes the fields by reference, so a second call goes on with the field after this one.
StatusReading::Field takeStatusField(ReplyFields &fields)
{
    StatusReading::Field field;
    field.text = fields.NextField();
    // A number such as 70000 leaves the word empty but keeps the text, so an accepted reply can
    // still yield a reading whose isValid() is false.
    field.word = StatusWord::fromNumber(ReplyFields::leadingNumber(field.text));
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
    const CommandExchange::Result result = exchange.Transact(QStringLiteral("z"));
    if (!result.accepted())
        return std::nullopt;
    ReplyFields fields = result.fields();
    StatusReading reading;
    reading.general = takeStatusField(fields);
    reading.disk = takeStatusField(fields);
    return reading;
}

bool clearErrors(CommandExchange &exchange)
{
    return exchange.Transact(QStringLiteral("Z")).accepted();
}

std::optional<ClockTexts> readClock(CommandExchange &exchange)
{
    return readTwoTexts<ClockTexts>(exchange, QStringLiteral("t"));
}

bool setClock(CommandExchange &exchange, const ClockTexts &clock)
{
    return exchange.Transact(clock.setCommand()).accepted();
}

} // namespace DeviceCommands
