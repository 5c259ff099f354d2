#include "sim/DeviceParameters.h"

#include <QList>

#include <algorithm>
#include <string_view>

namespace {

enum class Rule {
    Code,         // one upper-case letter out of a set
    Text,         // one text out of a list
    Decimal,      // a decimal number within a range
    PathText,     // 1 to 97 bytes
    OptionalText, // 0 to 97 bytes
};

struct ParameterRule
{
    char letter;
    const char *name;
    const char *defaultValue;
    Rule rule;
    const char *codes = "";       // Rule::Code
    QList<QByteArray> texts = {}; // Rule::Text
    int minimum = 0, maximum = 0; // Rule::Decimal
};

// The backslash sequences in the saving texts are the board's own escapes (\d date, \b blank, \h time,
// \r\n line end): the board keeps them as typed and expands them when it writes a group.
const std::array<ParameterRule, DeviceParameters::Count> &rules()
{
    static const std::array<ParameterRule, DeviceParameters::Count> table = {{
        {'C', "line", "R", Rule::Code, "RI"},
        {'R',
         "baud",
         "19200",
         Rule::Text,
         "",
         {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}},
        {'P', "parity", "N", Rule::Code, "NEO"},
        {'S', "stop", "1", Rule::Text, "", {"1", "2"}},
        {'H', "handshake", "N", Rule::Code, "NHSR"},
        {'A', "slave", "1", Rule::Decimal, "", {}, 0, 127},
        {'O', "timeout", "50", Rule::Decimal, "", {}, 1, 65535},
        {'F', "file", "\\KORVA\\DATA.TXT", Rule::PathText},
        {'D', "duration", "D", Rule::Code, "NHDMY"},
        {'I', "action", "N", Rule::Code, "NVF"},
        {'G', "group-time", "50", Rule::Decimal, "", {}, 1, 65535},
        {'L', "label", "KORVA", Rule::OptionalText},
        {'B', "prefix", "\\d\\b\\h\\b", Rule::OptionalText},
        {'E', "suffix", "\\r\\n", Rule::OptionalText},
    }};
    return table;
}

int indexOf(char writeLetter)
{
    const auto &letters = DeviceParameters::WriteLetters;
    const auto found = std::find(letters.begin(), letters.end(), writeLetter);
    return found == letters.end() ? -1 : int(found - letters.begin());
}

std::optional<QByteArray> acceptedDecimal(QByteArrayView text, int minimum, int maximum)
{
    // Digits only: no sign, no blanks. Leading zeros are harmless; the length cap keeps the sum small.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < minimum || value > maximum)
        return std::nullopt;
    return QByteArray::number(value);
}

} // namespace

DeviceParameters::DeviceParameters()
{
    for (int i = 0; i < Count; ++i)
        m_values[i] = rules()[i].defaultValue;
}

bool DeviceParameters::isWriteLetter(char letter)
{
    return indexOf(letter) >= 0;
}

bool DeviceParameters::isReadLetter(char letter)
{
    return letter >= 'a' && letter <= 'z' && isWriteLetter(char(letter - 'a' + 'A'));
}

const char *DeviceParameters::nameOf(char writeLetter)
{
    const int index = indexOf(writeLetter);
    return index < 0 ? nullptr : rules()[index].name;
}

char DeviceParameters::letterNamed(QByteArrayView name)
{
    for (const ParameterRule &rule : rules()) {
        if (name == QByteArrayView(rule.name))
            return rule.letter;
    }
    return 0;
}

std::optional<QByteArray> DeviceParameters::accepted(char writeLetter, QByteArrayView text)
{
    const int index = indexOf(writeLetter);
    if (index < 0)
        return std::nullopt;
    // The prompt byte inside a stored value would end the reply of its read in the middle, and the rest
    // of that reply would be taken as the start of the next one: the board keeps its framing intact.
    if (text.contains('>'))
        return std::nullopt;
    const ParameterRule &rule = rules()[index];
    switch (rule.rule) {
    case Rule::Code:
        if (text.size() == 1 && std::string_view(rule.codes).find(text[0]) != std::string_view::npos)
            return text.toByteArray();
        return std::nullopt;
    case Rule::Text:
        if (rule.texts.contains(text.toByteArray()))
            return text.toByteArray();
        return std::nullopt;
    case Rule::Decimal: return acceptedDecimal(text, rule.minimum, rule.maximum);
    case Rule::PathText:
        if (text.size() >= 1 && text.size() <= MaxValueBytes)
            return text.toByteArray();
        return std::nullopt;
    case Rule::OptionalText:
        if (text.size() <= MaxValueBytes)
            return text.toByteArray();
        return std::nullopt;
    }
    return std::nullopt;
}

QByteArray DeviceParameters::value(char writeLetter) const
{
    const int index = indexOf(writeLetter);
    return index < 0 ? QByteArray() : m_values[index];
}

bool DeviceParameters::write(char writeLetter, QByteArrayView text)
{
    const std::optional<QByteArray> stored = accepted(writeLetter, text);
    if (!stored)
        return false;
    m_values[indexOf(writeLetter)] = *stored;
    return true;
}
