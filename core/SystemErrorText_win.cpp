/*
 * Has strerror_s write the message into a buffer local to the call, else gives the bare number.
 */
#include "core/SystemErrorText.h"

#include <array>
#include <cstring>

QString systemErrorText(int errorNumber)
{
    std::array<char, 256> buffer{};
    if (::strerror_s(buffer.data(), buffer.size(), errorNumber) != 0)
        return QStringLiteral("error %1").arg(errorNumber);
    return QString::fromLocal8Bit(buffer.data());
}
