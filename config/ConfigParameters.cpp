#include "config/ConfigParameters.h"

#include "core/LineValue.h"
#include "link/CommandExchange.h"

#include <QRegularExpression>

static_assert(LineValue::MaxLength + 2 <= CommandExchange::MaxCommandLength, "a write command carries the longest value");

namespace {

ConfigParameter codes(const char *name, char letter, QStringList values, QList<int> entryTextIds, int labelTextId,
                      int record)
{
    return {QString::fromLatin1(name), QChar::fromLatin1(char(letter - 'A' + 'a')), QChar::fromLatin1(letter),
            ParameterKind::Codes, std::move(values), std::move(entryTextIds), labelTextId, true, record, std::nullopt};
}

ConfigParameter fixedTexts(const char *name, char letter, QStringList entries, int labelTextId, int record)
{
    return {QString::fromLatin1(name), QChar::fromLatin1(char(letter - 'A' + 'a')), QChar::fromLatin1(letter),
            ParameterKind::FixedTexts, std::move(entries), {}, labelTextId, true, record, std::nullopt};
}

ConfigParameter freeText(const char *name, char letter, bool required, int labelTextId, int record,
                         std::optional<NumberRange> range = std::nullopt)
{
    return {QString::fromLatin1(name), QChar::fromLatin1(char(letter - 'A' + 'a')), QChar::fromLatin1(letter),
            ParameterKind::FreeText, {}, {}, labelTextId, required, record, range};
}

} // namespace

bool ConfigParameter::isInRange(const QString &value) const
{
    if (!range)
        return true;
    static const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]{0,8})$"));
    if (!decimal.match(value).hasMatch())
        return false;
    const int number = value.toInt();
    return number >= range->minimum && number <= range->maximum;
}

const ConfigSection &CommunicationSection()
{
    static const ConfigSection section{
        QStringLiteral("communication"), 10, 622,
        {{
            codes("line", 'C', {"R", "I"}, {603, 604}, 602, 1),
            fixedTexts("baud", 'R', {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"},
                       605, 2),
            codes("parity", 'P', {"N", "E", "O"}, {607, 608, 609}, 606, 3),
            fixedTexts("stop", 'S', {"1", "2"}, 610, 4),
            codes("handshake", 'H', {"N", "H", "S", "R"}, {612, 613, 614, 615}, 611, 5),
            freeText("slave", 'A', true, 616, 6, NumberRange{0, 127}),
            freeText("timeout", 'O', true, 617, 7, NumberRange{1, 65535}),
        }},
    };
    return section;
}

const ConfigSection &SavingSection()
{
    static const ConfigSection section{
        QStringLiteral("saving"), 100, 923,
        {{
            freeText("file", 'F', true, 902, 11),
            codes("duration", 'D', {"N", "H", "D", "M", "Y"}, {925, 926, 927, 928, 929}, 924, 12),
            codes("action", 'I', {"N", "V", "F"}, {904, 905, 906}, 903, 13),
            freeText("group-time", 'G', true, 907, 14, NumberRange{1, 65535}),
            freeText("label", 'L', false, 908, 15),
            freeText("prefix", 'B', false, 909, 16),
            freeText("suffix", 'E', false, 910, 17),
        }},
    };
    return section;
}

const std::array<const ConfigSection *, 2> &AllSections()
{
    static const std::array<const ConfigSection *, 2> sections{&CommunicationSection(), &SavingSection()};
    return sections;
}

const ConfigParameter *FindParameter(const QString &name, const ConfigSection **section)
{
    for (const ConfigSection *candidate : AllSections()) {
        for (const ConfigParameter &parameter : candidate->parameters) {
            if (parameter.name == name) {
                if (section)
                    *section = candidate;
                return &parameter;
            }
        }
    }
    return nullptr;
}

const ConfigParameter *FindWrittenParameter(const QString &command)
{
    if (command.size() < 2 || command[1] != QLatin1Char(' '))
        return nullptr;
    for (const ConfigSection *section : AllSections()) {
        for (const ConfigParameter &parameter : section->parameters) {
            if (parameter.writeLetter == command[0])
                return &parameter;
        }
    }
    return nullptr;
}
