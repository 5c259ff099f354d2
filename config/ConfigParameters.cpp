/*
 * Holds the tables of both parameter sets and the lookups over them. Three small builders turn a
 * table row into a ConfigParameter, filling in what each kind has in common. The two section
 * functions build their table on first use and keep it for the life of the program, so the
 * pointers that the lookups return stay valid. Both lookups walk the sections in the same order
 * and return the first match, which relies on names and write letters being unique across the two
 * sections.
 */
#include "config/ConfigParameters.h"

#include "core/LineValue.h"
#include "core/TextIds.h"
#include "link/exchange/CommandExchange.h"

#include <QRegularExpression>

// The 2 is the write letter and the blank that writeCommand puts before the value.
static_assert(LineValue::MaxLength + 2 <= CommandExchange::MaxCommandLength,
              "a write command carries the longest value");

namespace {

// The values and entryTextIds must have the same length and order, since entry i is shown with
// text i and stored as code i. The letter must be an upper-case one: the read letter is derived
// from it, 'C' (67) - 'A' (65) + 'a' (97) giving 'c' (99).
ConfigParameter codes(const char *name, char letter, QStringList values, QList<int> entryTextIds, int labelTextId,
                      int record)
{
    // The initializers follow the order in which ConfigParameter declares its fields; moving a
    // field there means moving it in all three builders.
    return {QString::fromLatin1(name),
            QChar::fromLatin1(char(letter - 'A' + 'a')),
            QChar::fromLatin1(letter),
            ParameterKind::Codes,
            std::move(values),
            std::move(entryTextIds),
            labelTextId,
            true,
            record,
            std::nullopt};
}

// The entries serve as both the shown text and the value, so no text ids are given.
ConfigParameter fixedTexts(const char *name, char letter, QStringList entries, int labelTextId, int record)
{
    return {QString::fromLatin1(name),
            QChar::fromLatin1(char(letter - 'A' + 'a')),
            QChar::fromLatin1(letter),
            ParameterKind::FixedTexts,
            std::move(entries),
            {},
            labelTextId,
            true,
            record,
            std::nullopt};
}

// The only builder that lets a value be optional or gives it a range; without a range, isInRange
// accepts every text.
ConfigParameter freeText(const char *name, char letter, bool required, int labelTextId, int record,
                         std::optional<NumberRange> range = std::nullopt)
{
    return {QString::fromLatin1(name),
            QChar::fromLatin1(char(letter - 'A' + 'a')),
            QChar::fromLatin1(letter),
            ParameterKind::FreeText,
            {},
            {},
            labelTextId,
            required,
            record,
            range};
}

} // namespace

bool ConfigParameter::isInRange(const QString &value) const
{
    if (!range)
        return true;
    // At most nine digits pass, so the number is no more than 999,999,999 and toInt cannot
    // overflow. "0" passes as a single digit, while "007" fails both alternatives.
    static const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]{0,8})$"));
    if (!decimal.match(value).hasMatch())
        return false;
    const int number = value.toInt();
    return number >= range->minimum && number <= range->maximum;
}

const ConfigSection &communicationSection()
{
    // The order of the rows is part of the contract: CommunicationText indexes them by position,
    // and the device is read and written in this order. Offsets come from the record number
    // instead, so "baud", record 2 of 10 bytes, starts at byte 10.
    static const ConfigSection section{
        QStringLiteral("communication"),
        10,
        TextId::ComValuesMissing,
        {{
            codes("line", 'C', {"R", "I"}, {TextId::ComLineAsynchronous, TextId::ComLineI2c}, TextId::ComLine, 1),
            fixedTexts("baud", 'R', {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"},
                       TextId::ComBaudRate, 2),
            codes("parity", 'P', {"N", "E", "O"}, {TextId::ComParityNone, TextId::ComParityEven, TextId::ComParityOdd},
                  TextId::ComParity, 3),
            fixedTexts("stop", 'S', {"1", "2"}, TextId::ComStopBits, 4),
            codes("handshake", 'H', {"N", "H", "S", "R"},
                  {TextId::ComHandshakeNone, TextId::ComHandshakeRtsCts, TextId::ComHandshakeXonXoff,
                   TextId::ComHandshakeXonXoffRepeated},
                  TextId::ComHandshake, 5),
            freeText("slave", 'A', true, TextId::ComSlaveAddress, 6, NumberRange{0, 127}),
            freeText("timeout", 'O', true, TextId::ComTimeout, 7, NumberRange{1, 65535}),
        }},
    };
    return section;
}

const ConfigSection &savingSection()
{
    // The rows must match the SavingText positions. Label, prefix and suffix are the values that
    // may be left empty.
    static const ConfigSection section{
        QStringLiteral("saving"),
        100,
        TextId::SaveValuesMissing,
        {{
            freeText("file", 'F', true, TextId::SaveFilePath, 11),
            codes("duration", 'D', {"N", "H", "D", "M", "Y"},
                  {TextId::SaveDurationNone, TextId::SaveDurationHour, TextId::SaveDurationDay,
                   TextId::SaveDurationMonth, TextId::SaveDurationYear},
                  TextId::SaveFileDuration, 12),
            codes("action", 'I', {"N", "V", "F"},
                  {TextId::SaveInsertNone, TextId::SaveInsertVerifyAndFormat, TextId::SaveInsertFormat},
                  TextId::SaveInsertAction, 13),
            freeText("group-time", 'G', true, TextId::SaveGroupTime, 14, NumberRange{1, 65535}),
            freeText("label", 'L', false, TextId::SaveFileLabel, 15),
            freeText("prefix", 'B', false, TextId::SaveGroupPrefix, 16),
            freeText("suffix", 'E', false, TextId::SaveGroupSuffix, 17),
        }},
    };
    return section;
}

const std::array<const ConfigSection *, 2> &allSections()
{
    // Calling both functions here builds their tables, so the stored pointers never refer to an
    // unbuilt section.
    static const std::array<const ConfigSection *, 2> sections{&communicationSection(), &savingSection()};
    return sections;
}

const ConfigParameter *findParameter(const QString &name, const ConfigSection **section)
{
    for (const ConfigSection *candidate : allSections()) {
        for (const ConfigParameter &parameter : candidate->parameters) {
            if (parameter.name == name) {
                // The caller's section pointer is set only on a match; when nullptr is returned it
                // keeps its old value.
                if (section)
                    *section = candidate;
                return &parameter;
            }
        }
    }
    return nullptr;
}

const ConfigParameter *findWrittenParameter(const QString &command)
{
    // Tests the size first, so that index 1 exists. "R 9600" finds "baud", "R" alone finds
    // nothing, and "r 9600" fails because write letters are upper case. "R " does match, with an
    // empty value.
    if (command.size() < 2 || command[1] != QLatin1Char(' '))
        return nullptr;
    for (const ConfigSection *section : allSections()) {
        for (const ConfigParameter &parameter : section->parameters) {
            if (parameter.writeLetter == command[0])
                return &parameter;
        }
    }
    return nullptr;
}
