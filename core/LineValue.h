#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Whether a value can reach the device over the line and come back from it unchanged: the one rule
// that the windows, the configuration file and korva-cli apply to every value before it is sent or
// stored.
//
// The line carries one byte per character of Windows-1252, and the device ends a command at CR and a
// reply at '>'. So a value must hold no control character (codes 0-31 and 127: CR or LF would split
// the command, the others are not text), no '>' (its read-back reply would end there) and only
// characters that Windows-1252 defines. Nor may it hold a blank: the device keeps one, but a field of
// its read reply ends at the first blank, so the value would come back cut or as several fields (the
// device's escape \b stands for a blank inside a text).
//
// Its length is bounded by the read-back, not by the write: the write command "L " + value + CR has
// room for 97 characters in the device's 100 bytes, but the reply of the read is the result mark '1',
// a blank, the value, the blank that ends every field and the prompt '>', four bytes besides the value,
// and a reply holds at most 100 bytes. So a value holds at most 96 characters.
namespace LineValue {

constexpr int ReplyBytes = 100;     // the longest reply, prompt included
constexpr int BytesAroundValue = 4; // "1 " before the value, " >" after it
constexpr int MaxLength = ReplyBytes - BytesAroundValue;

struct Problem
{
    enum Kind { ControlCharacter, Prompt, OutsideWindows1252, TooLong, Blank };
    Kind kind;
    QString character;       // the offending character (both halves of a surrogate pair)
    qsizetype length = 0;    // TooLong: the value's length
    qsizetype maxLength = 0; // TooLong: the limit that applied
};

// Why a parameter's value cannot be sent and read back, or nothing when it can. Characters are judged
// before the length, so a CR in an overlong value is named as such.
std::optional<Problem> check(const QString &value);

// The same for a text that is not one value, such as a whole command or a clock field, whose blanks
// separate its fields: every rule but the one on blanks, with its own length limit.
std::optional<Problem> checkText(const QString &text, qsizetype maxLength);

// The problem as a sentence naming the field ("The value of "File label" holds a control character
// (code 13)."), in Italian for language offset 0 and in English otherwise.
QString describe(const Problem &problem, const QString &field, int languageOffset);

// A caption as a field name: without blanks around it and without its closing colon.
QString fieldName(QString caption);

} // namespace LineValue
