/*
 * Gives a log entry a colour by its direction and shifts that colour toward black or white until
 * its contrast with the palette's base is high enough to read.
 */
#include "link/gui/LogColors.h"

#include "core/gui/WindowColors.h"

#include <cmath>

namespace LogColors {

namespace {

// Undoes sRGB's gamma for a channel in 0..1; luminance is a weighted sum of linear light and would
// come out wrong on the encoded values.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

QColor lightColorOf(TrafficEntry::Direction direction)
{
    switch (direction) {
    case TrafficEntry::Direction::Sent: return ColorRed;
    case TrafficEntry::Direction::Received: return ColorBlue;
    case TrafficEntry::Direction::Note: break;
    }
    return QColor(96, 96, 96);
}

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &first, const QColor &second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool isDark(const QPalette &palette)
{
    // Equal luminances count as a light palette.
    return relativeLuminance(palette.color(QPalette::Base)) < relativeLuminance(palette.color(QPalette::Text));
}

QColor onPalette(const QColor &lightColor, const QPalette &palette)
{
    const QColor background = palette.color(QPalette::Base);
    const QColor farthest = isDark(palette) ? QColor(Qt::white) : QColor(Qt::black);
    constexpr int Steps = 64;
    // Step 0 is the light colour unchanged: grey 96 has about 6.3:1 on white and returns at once.
    // On black it has 3.3:1, and step 9, grey 118, is the first to reach 4.5:1.
    for (int step = 0; step <= Steps; ++step) {
        const QColor candidate = mixed(lightColor, farthest, double(step) / Steps);
        if (contrastRatio(candidate, background) >= MinimumContrast)
            return candidate;
    }
    return farthest; // a background too close to the middle for any colour: the most that can be had
}

} // namespace LogColors
