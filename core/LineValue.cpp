/*
 * Judges whether a text can go over the line and puts the first problem found into words. check
 * and checkText run the same loop and differ in the length limit and in whether blanks pass. The
 * Problem they return goes to describe, which takes its sentence from the text table.
 */
#include "core/LineValue.h"

#include "core/AnsiText.h"
#include "core/TextIds.h"
#include "core/TextTable.h"

namespace {

bool isControl(char16_t unit)
{
    return unit < 0x20 || unit == 0x7F;
}

// Characters that have a byte of their own in Windows-1252. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D are
// undefined there: the characters that the decoder maps them to are not text either.
bool isWindows1252(QChar character)
{
    // The euro sign passes here: its code is U+20AC, though its Windows-1252 byte is 0x80.
    if (character.unicode() >= 0x80 && character.unicode() <= 0x9F)
        return false;
    bool lossless = false;
    AnsiText::encode(QString(character), &lossless);
    return lossless;
}

enum class Blanks { Refused, Allowed };

std::optional<LineValue::Problem> check(const QString &text, qsizetype maxLength, Blanks blanks)
{
    using LineValue::Problem;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        if (isControl(character.unicode()))
            return Problem{Problem::ControlCharacter, QString(character)};
        if (character == QLatin1Char('>'))
            return Problem{Problem::Prompt, QString(character)};
        if (character == QLatin1Char(' ') && blanks == Blanks::Refused)
            return Problem{Problem::Blank, QString(character)};
        if (!isWindows1252(character)) {
            // The bound on i + 1 stops a read past the end when a high half comes last; that half
            // is reported alone.
            const bool pair = character.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            return Problem{Problem::OutsideWindows1252, text.mid(i, pair ? 2 : 1)};
        }
    }
    // Reached only once every character has passed, so each one is a single byte on the line and
    // size() counts bytes. With a limit of 96, 96 characters pass and 97 do not.
    if (text.size() > maxLength)
        return Problem{Problem::TooLong, QString(), text.size(), maxLength};
    return std::nullopt;
}

} // namespace

namespace LineValue {

std::optional<Problem> check(const QString &value)
{
    return check(value, MaxLength, Blanks::Refused);
}

std::optional<Problem> checkText(const QString &text, qsizetype maxLength)
{
    return check(text, maxLength, Blanks::Allowed);
}

QString describe(const Problem &problem, const QString &field, int languageOffset)
{
    // Each kind has a text of its own, with the field's name as %1.
    const auto text = [languageOffset](int id) {
        const int fullId = id + (languageOffset == 0 ? ItalianOffset : EnglishOffset);
        return TextTable::instance().lookup(fullId).value_or(QString());
    };
    switch (problem.kind) {
    case Problem::ControlCharacter:
        // Needs a non-empty character, which the shared check sets for this kind.
        return text(TextId::ValueHasControlCharacter).arg(field).arg(problem.character[0].unicode());
    case Problem::Prompt: return text(TextId::ValueHasPrompt).arg(field);
    case Problem::Blank: return text(TextId::ValueHasBlank).arg(field);
    case Problem::OutsideWindows1252: return text(TextId::ValueOutsideWindows1252).arg(field, problem.character);
    case Problem::TooLong: return text(TextId::ValueTooLong).arg(field).arg(problem.length).arg(problem.maxLength);
    }
    return QString();
}

QString fieldName(QString caption)
{
    // The first trim exposes a colon that blanks follow, the last one drops blanks before it: "
    // Baud : " becomes "Baud".
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.trimmed();
}

} // namespace LineValue
