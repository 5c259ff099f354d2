#pragma once

#include <QColor>

// The colours with which the windows mark their controls (a value sent, refused, perhaps sent or not yet sent) and the
// traffic log its directions, on a light background, as the program has always shown them.
inline const QColor ColorRed = QColor(255, 0, 0);
inline const QColor ColorBlue = QColor(0, 0, 255);
inline const QColor ColorGreen = QColor(0, 255, 0);
inline const QColor ColorYellow = QColor(255, 255, 0); // a write whose outcome is not known
inline const QColor ColorWhite = QColor(255, 255, 255);
// A row of the compare window whose two values differ, always with black text: light amber, far above
// the contrast of 4.5:1 that text needs, whatever the palette.
inline const QColor ColorDiffers = QColor(255, 214, 102);
// The rows of the commissioning bench, always with black text and a word beside the colour: a unit
// being worked on, one that passed, one that failed. Each light enough for 4.5:1 and more against black.
inline const QColor ColorBenchWorking = QColor(173, 216, 230);
inline const QColor ColorBenchPassed = QColor(144, 238, 144);
inline const QColor ColorBenchFailed = QColor(255, 170, 170);
