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

// A text from the device or the command line made safe for a one-line message: control characters are
// written as \r, \n or \xNN.
QString visible(const QString &text);
