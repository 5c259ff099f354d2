#pragma once

#include "config/ConfigParameters.h"
#include "core/LineValue.h"
#include "link/exchange/CommandExchange.h"

#include <QString>

#include <functional>
#include <optional>

// The exchanges that read or write one parameter set on the device, without any window: the
// configuration windows paint their controls from the callbacks, the command-line tool prints.
// A window marks the sequence Busy; the command-line tool has nothing that waits on it.
namespace ConfigSequence {

// The value carried by the reply of an accepted read: its first field.
QString replyValue(const CommandExchange::Result &result);

// Decides, right after an exchange that the device accepted, whether its reply can be believed; a
// reply that is not counts as not accepted. The windows take the exchange's word; korva-cli is stricter
// (it reads the exchange's last result).
using ReplyCheck = std::function<bool(int position)>;

// Sends the seven read commands in record order and stops at the first that is not accepted (the
// windows then show their message) or that believe refuses. Each value taken goes to
// onValue(position, value). Returns how many values were read.
int readSection(CommandExchange &exchange, const ConfigSection &section,
                const std::function<void(int position, const QString &value)> &onValue, const ReplyCheck &believe = {});

// How the device answered one write: it took the value, it said no, or its reply said neither (lost,
// cut, garbled, or the line gone meanwhile), so that it may or may not hold the value now.
enum class WriteAnswer { Taken, Refused, Unknown };

// Sends the seven write commands in record order, each the write letter, a blank and its text, and
// stops at the first that is not accepted or that believe refuses (which leaves it Unknown: the device
// said yes in a reply that cannot be believed). onAnswer(position, answer) follows every command sent.
// Returns how many were taken.
int writeSection(CommandExchange &exchange, const ConfigSection &section, const SectionTexts &texts,
                 const std::function<void(int position, WriteAnswer answer)> &onAnswer, const ReplyCheck &believe = {});

struct Unsendable
{
    int position;
    LineValue::Problem problem;
};
// The first text that cannot reach the device and come back from it (LineValue), or nothing.
std::optional<Unsendable> firstUnsendableText(const SectionTexts &texts);

} // namespace ConfigSequence
