#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The "ANSI code page" of the device protocol, the settings file and the configuration files is
// Windows-1252 on every platform, so that bytes match what Windows machines write.
namespace AnsiText {

// One character per byte. The five bytes that Windows-1252 leaves undefined map to the C1 control
// character of the same code, so every byte round-trips.
QString decode(QByteArrayView bytes);
QChar decodeByte(unsigned char byte);

// One byte per character. Characters that the code page cannot represent become '?' and clear *lossless.
QByteArray encode(const QString &text, bool *lossless = nullptr);

} // namespace AnsiText

// How much of an outside text a message quotes: more than any value or reply of the device, little
// enough that a wrong file or a babbling line gives a message that still reads as one.
constexpr qsizetype VisibleLength = 200;

// A text from outside (the device, a file, the command line) made safe for a one-line message: control
// characters are written as \r, \n or \xNN, and a text longer than maxLength characters is cut there
// and followed by "... (N characters)". A negative maxLength keeps the whole text.
QString visible(const QString &text, qsizetype maxLength = VisibleLength);
