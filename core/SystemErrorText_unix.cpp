#include "core/SystemErrorText.h"

#include <array>
#include <cstring>

namespace {

// The GNU strerror_r returns its text, which may or may not be in the buffer; the POSIX one fills the
// buffer and returns 0. Whichever the C library declares, one of these takes its result.
[[maybe_unused]] QString textOf(const char *text, const char *)
{
    return QString::fromLocal8Bit(text);
}

[[maybe_unused]] QString textOf(int result, const char *buffer)
{
    return result == 0 ? QString::fromLocal8Bit(buffer) : QString();
}

} // namespace

QString systemErrorText(int errorNumber)
{
    std::array<char, 256> buffer{};
    const QString text = textOf(::strerror_r(errorNumber, buffer.data(), buffer.size()), buffer.data());
    return text.isEmpty() ? QStringLiteral("error %1").arg(errorNumber) : text;
}
