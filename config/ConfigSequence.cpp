#include "config/ConfigSequence.h"

#include "link/CommandExchange.h"

namespace ConfigSequence {

QString replyValue(CommandExchange &exchange)
{
    exchange.startFields();
    return exchange.NextField();
}

int readSection(CommandExchange &exchange, const ConfigSection &section,
                const std::function<void(int, const QString &)> &onValue, const ReplyCheck &believe)
{
    for (int i = 0; i < SectionSize; ++i) {
        exchange.CommandText = section.parameters[i].readCommand();
        if (!exchange.Transact() || (believe && !believe(i)))
            return i;
        onValue(i, replyValue(exchange));
    }
    return SectionSize;
}

int writeSection(CommandExchange &exchange, const ConfigSection &section, const SectionTexts &texts,
                 const std::function<void(int, bool)> &onAnswer, const ReplyCheck &believe)
{
    for (int i = 0; i < SectionSize; ++i) {
        exchange.CommandText = section.parameters[i].writeCommand(texts[i]);
        const bool accepted = exchange.Transact() && (!believe || believe(i));
        onAnswer(i, accepted);
        if (!accepted)
            return i;
    }
    return SectionSize;
}

std::optional<Unsendable> firstUnsendableText(const SectionTexts &texts)
{
    for (int i = 0; i < SectionSize; ++i) {
        if (const auto problem = LineValue::check(texts[i]))
            return Unsendable{i, *problem};
    }
    return std::nullopt;
}

} // namespace ConfigSequence
