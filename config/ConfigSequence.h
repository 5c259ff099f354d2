#pragma once

#include "config/ConfigParameters.h"

#include <QString>

#include <functional>

class CommandExchange;

// The exchanges that read or write one parameter set on the device, without any window: the
// configuration windows paint their controls from the callbacks, the command-line tool prints.
// A window marks the sequence Busy; the command-line tool has nothing that waits on it.
namespace ConfigSequence {

// The value carried by the reply of an accepted read: the field that starts at its third byte.
QString ReplyValue(CommandExchange &exchange);

// Sends the seven read commands in record order and stops at the first that is not accepted (the
// exchange has then shown its message). Each accepted value goes to onValue(position, value).
// Returns how many values were read.
int ReadSection(CommandExchange &exchange, const ConfigSection &section,
                const std::function<void(int position, const QString &value)> &onValue);

// Sends the seven write commands in record order, each the write letter, a blank and its text, and
// stops at the first that is not accepted. onAnswer(position, accepted) follows every command sent.
// Returns how many were accepted.
int WriteSection(CommandExchange &exchange, const ConfigSection &section, const SectionTexts &texts,
                 const std::function<void(int position, bool accepted)> &onAnswer);

// The first position whose text no command can carry (more than MaxValueLength characters), or -1.
int FirstOverlongText(const SectionTexts &texts);

} // namespace ConfigSequence
