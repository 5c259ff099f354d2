#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The six values remembered between runs in the settings file beside the program.
struct AppSettings
{
    qint16 LanguageOffset = 10000; // 0 Italian, 10000 English
    qint16 PcPort = 1;             // COM port number
    QString PcBaud = QStringLiteral("19200");
    QString PcParity = QStringLiteral("N");
    QString PcStopBits = QStringLiteral("1");
    qint16 PcHandshake = 0; // 0 none, 1 XON/XOFF, 2 RTS/CTS

    bool operator==(const AppSettings &) const = default;
};

inline const QString SettingsFileName = QStringLiteral("Conf_KORVA.CFG");

// Largest settings file that is read at all; the program itself writes about thirty bytes.
constexpr qint64 MaxSettingsFileSize = 4096;

// The file's text: three CR LF lines, texts in double quotes, no spaces.
QByteArray serializeSettings(const AppSettings &settings);

// Reads the six items in order, whatever the line structure (an item ends at a comma or a line end,
// and a text loses its enclosing double quotes; quotes inside it are its own). Nothing is returned
// unless every item is present and well formed: numbers within 16 bits, a text that opens a quote
// closes it, a language offset of 0 or 10000. Whatever is returned writes back to the same values.
std::optional<AppSettings> parseSettings(const QByteArray &content);

// True when the settings file of the folder was read whole; the values are then in settings.
// Otherwise settings is left as it was and the caller applies the defaults.
bool LoadSettings(const QString &appFolder, AppSettings &settings);

// Replaces the settings file of the folder whole; a failed write leaves the previous file intact and
// returns false. A path that is not a regular file is refused, for reading too.
bool writeSettingsFile(const QString &appFolder, const AppSettings &settings);
