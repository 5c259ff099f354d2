#include "config/ConfigSequence.h"

#include "link/CommandExchange.h"

namespace ConfigSequence {

QString ReplyValue(CommandExchange &exchange)
{
    // After the result mark and its separator.
    exchange.RxPos = 3;
    return exchange.NextField();
}

int ReadSection(CommandExchange &exchange, const ConfigSection &section,
                const std::function<void(int, const QString &)> &onValue)
{
    for (int i = 0; i < SectionSize; ++i) {
        exchange.CommandText = section.parameters[i].readCommand();
        if (!exchange.Transact())
            return i;
        onValue(i, ReplyValue(exchange));
    }
    return SectionSize;
}

int WriteSection(CommandExchange &exchange, const ConfigSection &section, const SectionTexts &texts,
                 const std::function<void(int, bool)> &onAnswer)
{
    for (int i = 0; i < SectionSize; ++i) {
        exchange.CommandText = section.parameters[i].writeCommand(texts[i]);
        const bool accepted = exchange.Transact();
        onAnswer(i, accepted);
        if (!accepted)
            return i;
    }
    return SectionSize;
}

int FirstOverlongText(const SectionTexts &texts)
{
    for (int i = 0; i < SectionSize; ++i) {
        if (texts[i].size() > MaxValueLength)
            return i;
    }
    return -1;
}

} // namespace ConfigSequence
