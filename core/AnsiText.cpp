/*
 * Converts between code page bytes and Unicode text, and prepares outside text for messages.
 * Decoding and encoding share one table for 0x80 to 0x9F, used forwards by index and backwards by
 * search, which keeps the two directions inverse to each other; other bytes equal their character
 * codes.
 */
#include "core/AnsiText.h"

namespace {

// Characters of bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char16_t HighControlBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool encodeChar(char16_t unit, char &byte)
{
    // Units 0x80 to 0x9F are left out here: they encode only if the table lists them. U+00E9
    // passes directly as byte 0xE9.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        byte = char(unit);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (HighControlBlock[i] == unit) {
            byte = char(0x80 + i);
            return true;
        }
    }
    return false;
}

} // namespace

namespace AnsiText {

QChar decodeByte(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(HighControlBlock[byte - 0x80]);
    return QChar(byte);
}

QString decode(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes)
        text.append(decodeByte(static_cast<unsigned char>(c)));
    return text;
}

QByteArray encode(const QString &text, bool *lossless)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool allFit = true;
    // Works on UTF-16 units, so a character beyond U+FFFF becomes two question marks.
    for (QChar ch : text) {
        char byte = '?';
        if (!encodeChar(ch.unicode(), byte)) {
            allFit = false;
            byte = '?';
        }
        bytes.append(byte);
    }
    if (lossless)
        *lossless = allFit;
    return bytes;
}

} // namespace AnsiText

QString visible(const QString &text, qsizetype maxLength)
{
    // The limit counts characters of the source, before escaping: 200 control characters written
    // as \xNN take 800 in the message.
    const bool cut = maxLength >= 0 && text.size() > maxLength;
    QString shown;
    for (const QChar c : cut ? QStringView(text).first(maxLength) : QStringView(text)) {
        if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (cut)
        shown += QStringLiteral("... (%1 characters)").arg(text.size());
    return shown;
}
