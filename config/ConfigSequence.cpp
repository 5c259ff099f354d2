/*
 * Runs a section's reads or writes as one exchange after another, reporting each step through a
 * callback. Both loops stop at the first failure and return its position, which equals the number
 * of steps that succeeded; SectionSize means all did. Nothing is undone after a stop.
 */
#include "config/ConfigSequence.h"

#include "link/exchange/CommandExchange.h"

namespace ConfigSequence {

QString replyValue(const CommandExchange::Result &result)
{
    return result.fields().NextField();
}

int readSection(CommandExchange &exchange, const ConfigSection &section,
                const std::function<void(int, const QString &)> &onValue, const ReplyCheck &believe)
{
    for (int i = 0; i < SectionSize; ++i) {
        const CommandExchange::Result result = exchange.Transact(section.parameters[i].readCommand());
        // The order matters: believe is asked only about an accepted reply, before another
        // exchange replaces it as the last result.
        if (!result.accepted() || (believe && !believe(i)))
            return i;
        onValue(i, replyValue(result));
    }
    return SectionSize;
}

int writeSection(CommandExchange &exchange, const ConfigSection &section, const SectionTexts &texts,
                 const std::function<void(int, WriteAnswer)> &onAnswer, const ReplyCheck &believe)
{
    for (int i = 0; i < SectionSize; ++i) {
        const CommandExchange::Result result = exchange.Transact(section.parameters[i].writeCommand(texts[i]));
        const bool believed = result.accepted() && (!believe || believe(i));
        // An accepted reply that believe rejected lands in Unknown, not Refused, because the
        // device may have stored the value.
        const WriteAnswer answer = believed                                       ? WriteAnswer::Taken
                                   : result.accepted() || result.outcomeUnknown() ? WriteAnswer::Unknown
                                                                                  : WriteAnswer::Refused;
        onAnswer(i, answer);
        if (answer != WriteAnswer::Taken)
            return i;
    }
    return SectionSize;
}

// The write loop does not check its texts, so a bad one has to be found here, before the first
// command goes out.
std::optional<Unsendable> firstUnsendableText(const SectionTexts &texts)
{
    for (int i = 0; i < SectionSize; ++i) {
        if (const auto problem = LineValue::check(texts[i]))
            return Unsendable{i, *problem};
    }
    return std::nullopt;
}

} // namespace ConfigSequence
