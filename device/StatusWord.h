#pragma once

#include <QString>
#include <optional>

// One of the device's two status words, as a "z" reply carries it: a decimal number in text. The board
// keeps each word in 16 bits; it may write a word with bit 15 set either as a negative number or as an
// unsigned one (-1 or 65535), and both name the same sixteen bits. A number outside both readings
// (below -32768 or above 65535) is no status word at all and is refused rather than cut to 16 bits,
// which would show bits the device never set.
class StatusWord
{
public:
    static constexpr int GeneralBitCount = 12; // general status: bits 0 to 11 are defined
    static constexpr int DiskBitCount = 10;    // disk status: bits 0 to 9 are defined
    static constexpr qint32 Lowest = -32768;
    static constexpr qint32 Highest = 65535;

    // The word for a field's number, rounded to the nearest whole number with halves going to the even
    // neighbour (2.5 gives 2, 3.5 gives 4); nothing when the rounded number lies outside Lowest..Highest.
    static std::optional<StatusWord> fromNumber(double number);

    // The number as the device wrote it, rounded.
    qint32 value() const { return m_value; }
    // The sixteen bits; a negative value gives its two's complement.
    quint16 bits() const { return quint16(m_value & 0xFFFF); }
    // Bit n of the word, bit 0 the least significant.
    bool isSet(int bit) const { return bit >= 0 && bit < 16 && (bits() >> bit) & 1U; }

    // The value in decimal behind a sign position: a blank for zero and positive values, '-' for
    // negative ones (" 5", " 0", "-1").
    QString decimalText() const;
    // The sixteen bits in upper-case hexadecimal without leading zeros, then "H" ("1AH", "0H", "FFFFH").
    QString hexText() const;

private:
    explicit StatusWord(qint32 value) : m_value(value) {}

    qint32 m_value;
};
