/*
 * Cuts a stored reply into fields by moving one cursor, RxPos, forward through its bytes.
 * NextNumber takes its text through NextField, so text and number reads share that cursor and must
 * follow the order of the fields. moreThanLineEndsRemain looks ahead without moving it.
 */
#include "link/exchange/ReplyFields.h"

#include "core/AnsiText.h"
#include "link/exchange/ReplyFramer.h"

#include <cmath>
#include <limits>

QString ReplyFields::NextField()
{
    const qsizetype RxLength = m_reply.size();
    const auto byteAt = [this](qsizetype position) { return quint8(m_reply[position - 1]); };
    QString field;
    while (RxPos >= 1 && RxPos <= RxLength) {
        const quint8 byte = byteAt(RxPos);
        if (byte == ' ' || byte == '\r' || byte == '\n' || byte == ReplyFramer::Prompt)
            break;
        field.append(AnsiText::decodeByte(byte));
        ++RxPos;
    }
    // Only one blank is passed: in "1 12  7>" the fields are "12", an empty one and "7". At any
    // other end the cursor stays, so further calls return empty text.
    if (RxPos >= 1 && RxPos <= RxLength && byteAt(RxPos) == ' ')
        ++RxPos;
    return field;
}

float ReplyFields::NextNumber()
{
    return leadingNumber(NextField());
}

bool ReplyFields::moreThanLineEndsRemain() const
{
    // The last field read has taken its one blank with it: a further blank starts another field.
    for (qsizetype i = std::max<qsizetype>(RxPos, 1); i < m_reply.size(); ++i) {
        const char byte = m_reply[i - 1];
        if (byte != '\r' && byte != '\n')
            return true;
    }
    return false;
}

float ReplyFields::leadingNumber(const QString &text)
{
    // Optional sign, digits, optional '.' and fraction digits; the decimal point never depends on the
    // regional settings.
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('+') || text[end] == QLatin1Char('-')))
        ++end;
    qsizetype digits = 0;
    // isDigit also accepts digits outside ASCII, which toLatin1 could not carry over.
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128) {
        ++end;
        ++digits;
    }
    if (end < text.size() && text[end] == QLatin1Char('.')) {
        qsizetype fraction = 0;
        while (end + 1 + fraction < text.size() && text[end + 1 + fraction].isDigit()
               && text[end + 1 + fraction].unicode() < 128)
            ++fraction;
        // A point needs a digit on either side: "5." ends at 2, a lone "." leaves digits at 0.
        if (fraction > 0 || digits > 0)
            end += 1 + fraction;
        digits += fraction;
    }
    if (digits == 0)
        return 0.0f;
    bool ok = false;
    const double value = text.left(end).toLatin1().toDouble(&ok);
    if (!ok)
        return 0.0f;
    // Checked before narrowing, since converting a double beyond float's range is undefined.
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return float(value);
}
