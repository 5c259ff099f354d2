#pragma once

#include "link/log/TrafficLog.h"

#include <QColor>
#include <QPalette>

// Colours of the traffic log that stay readable whatever the desktop's theme. Contrast is measured as
// WCAG 2 defines it: the ratio of the lighter colour's relative luminance plus 0.05 to the darker's.
namespace LogColors {

// The colour of an entry on a light background, as the log has always shown it: sent red, received blue,
// the program's own notes (a line given back, for one) grey, set apart from the exchanges.
QColor lightColorOf(TrafficEntry::Direction direction);

// What WCAG asks of normal text.
constexpr double MinimumContrast = 4.5;

double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &first, const QColor &second);

// True when the palette shows light text on a dark background.
bool isDark(const QPalette &palette);

// The colour in which the log shows text of lightColor (its colour on a light background) on the
// palette's base: lightColor itself where it stands out by MinimumContrast, else moved just far enough
// for it, keeping its hue: toward black on a light palette (the sent red, 4.0:1 on white, darkens a
// little), toward white on a dark one.
QColor onPalette(const QColor &lightColor, const QPalette &palette);

} // namespace LogColors
