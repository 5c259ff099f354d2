// The reply fields: after an accepted exchange the fields read from position 3 follow the reading
// rules. Every field is the run of bytes from the read position up to the first blank, CR, LF or
// prompt, or the end of the reply; exactly one blank after a field is passed over; reading never goes
// beyond the reply, and a number is the longest decimal prefix of its field.

#include "FuzzCheck.h"
#include "core/AnsiText.h"
#include "link/exchange/ReplyFields.h"
#include "link/exchange/ReplyFramer.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

bool endsField(quint8 byte)
{
    return byte == ' ' || byte == '\r' || byte == '\n' || byte == '>';
}

// The number at the start of a text, read by hand: optional sign, digits, optional '.' and digits.
double leadingNumber(const QString &text)
{
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('+') || text[end] == QLatin1Char('-')))
        ++end;
    const qsizetype digitsStart = end;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    qsizetype digits = end - digitsStart;
    if (end < text.size() && text[end] == QLatin1Char('.')) {
        qsizetype fraction = end + 1;
        while (fraction < text.size() && text[fraction].isDigit() && text[fraction].unicode() < 128)
            ++fraction;
        if (fraction - end - 1 > 0 || digits > 0) {
            digits += fraction - end - 1;
            end = fraction;
        }
    }
    if (digits == 0)
        return 0;
    return text.left(end).toDouble();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_reply_fields";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    const qsizetype length = qsizetype(std::min<size_t>(size, ReplyFramer::MaxReplyBytes));
    // The reply stands in a larger buffer whose further bytes the reader must never take.
    QByteArray buffer(ReplyFramer::MaxReplyBytes + 2, '#');
    for (qsizetype i = 0; i < length; ++i)
        buffer[i] = char(data[i]);
    const QByteArray reply = buffer.left(length);
    const qint16 RxLength = qint16(length);
    const auto byteAt = [&](qint16 position) { return quint8(buffer[position - 1]); };

    for (int asNumber = 0; asNumber < 2; ++asNumber) {
        ReplyFields x(reply);
        qint16 expectedPos = 3;
        // One call per field: a reply of 100 bytes holds at most 50 of them; more calls only return
        // empty texts without moving.
        for (int call = 0; call < 60; ++call) {
            qint16 end = expectedPos;
            while (end <= RxLength && !endsField(byteAt(end)))
                ++end;
            const QString expected =
                AnsiText::decode(QByteArrayView(buffer.constData() + expectedPos - 1, std::max(0, end - expectedPos)));
            const qint16 nextPos = (end <= RxLength && byteAt(end) == ' ') ? qint16(end + 1) : end;

            if (asNumber) {
                const float number = x.NextNumber();
                const double reference = leadingNumber(expected);
                const float expectedNumber =
                    std::fabs(reference) > double(std::numeric_limits<float>::max())
                        ? std::copysign(std::numeric_limits<float>::infinity(), float(reference))
                        : float(reference);
                FUZZ_CHECK(number == expectedNumber, "a number is not the value of its field's decimal prefix");
            } else {
                const QString field = x.NextField();
                FUZZ_CHECK(field == expected, "a field is not the run of bytes up to its end");
            }
            FUZZ_CHECK(x.position() == nextPos, "the read position is not after the field and one blank");
            FUZZ_CHECK(x.position() >= 3 && x.position() <= qMax<qint16>(3, RxLength + 1),
                       "the read position left the reply");
            expectedPos = nextPos;
        }
    }
    return 0;
}
