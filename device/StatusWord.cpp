/*
 * Turns a reply's number into a range-checked status word and formats it for display.
 */
#include "device/StatusWord.h"

#include <cmath>

std::optional<StatusWord> StatusWord::fromNumber(double number)
{
    // NaN compares false with both limits, so the range check below would let it through.
    if (std::isnan(number))
        return std::nullopt;
    // rint rounds in the default mode, to nearest with ties to even.
    const double rounded = std::rint(number);
    // Checked after rounding: 65535.4 is accepted, 65535.5 becomes 65536 and is refused.
    if (rounded < Lowest || rounded > Highest)
        return std::nullopt;
    return StatusWord(qint32(rounded));
}

QString StatusWord::decimalText() const
{
    const QChar sign = m_value < 0 ? QLatin1Char('-') : QLatin1Char(' ');
    return sign + QString::number(std::abs(qint64(m_value)));
}

QString StatusWord::hexText() const
{
    return QString::number(bits(), 16).toUpper() + QLatin1Char('H');
}
