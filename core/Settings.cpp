#include "core/Settings.h"

#include "core/AnsiText.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Splits the file into its items: an item ends at a comma or a line end; a quoted item keeps what
// stands between its quotes, commas included. Returns nothing for a quote that is never closed.
std::optional<QList<QByteArray>> splitItems(const QByteArray &content, bool *quotedFlags, int maxItems)
{
    QList<QByteArray> items;
    qsizetype pos = 0;
    const qsizetype size = content.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };

    while (items.size() < maxItems) {
        // Blanks and empty lines before an item carry nothing.
        while (pos < size && (isBlank(content[pos]) || isLineEnd(content[pos])))
            ++pos;
        if (pos >= size)
            break;
        QByteArray item;
        bool quoted = false;
        if (content[pos] == '"') {
            const qsizetype close = content.indexOf('"', pos + 1);
            if (close < 0)
                return std::nullopt;
            item = content.mid(pos + 1, close - pos - 1);
            quoted = true;
            pos = close + 1;
            while (pos < size && isBlank(content[pos]))
                ++pos;
            if (pos < size && content[pos] != ',' && !isLineEnd(content[pos]))
                return std::nullopt; // text after the closing quote
        } else {
            while (pos < size && content[pos] != ',' && !isLineEnd(content[pos]))
                item.append(content[pos++]);
            item = item.trimmed();
        }
        if (pos < size && content[pos] == ',')
            ++pos;
        quotedFlags[items.size()] = quoted;
        items.append(item);
    }
    return items;
}

std::optional<qint16> parseNumber(const QByteArray &item, bool quoted)
{
    if (quoted || item.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < item.size(); ++i) {
        const char c = item[i];
        if (!((c >= '0' && c <= '9') || (i == 0 && c == '-' && item.size() > 1)))
            return std::nullopt;
    }
    bool ok = false;
    const int value = item.toInt(&ok);
    if (!ok || value < -32768 || value > 32767)
        return std::nullopt;
    return qint16(value);
}

} // namespace

QByteArray SerializeSettings(const AppSettings &s)
{
    auto quoted = [](const QString &text) { return '"' + AnsiText::encode(text) + '"'; };
    QByteArray out;
    out += QByteArray::number(s.LanguageOffset) + "\r\n";
    out += QByteArray::number(s.PcPort) + ',' + quoted(s.PcBaud) + ',' + quoted(s.PcParity) + "\r\n";
    out += quoted(s.PcStopBits) + ',' + QByteArray::number(s.PcHandshake) + "\r\n";
    return out;
}

std::optional<AppSettings> ParseSettings(const QByteArray &content)
{
    constexpr int ItemCount = 6;
    bool quoted[ItemCount] = {};
    const auto items = splitItems(content, quoted, ItemCount);
    if (!items || items->size() != ItemCount)
        return std::nullopt;

    const auto language = parseNumber((*items)[0], quoted[0]);
    const auto port = parseNumber((*items)[1], quoted[1]);
    const auto handshake = parseNumber((*items)[5], quoted[5]);
    if (!language || !port || !handshake)
        return std::nullopt;
    // Any other offset would find no texts at all and leave the user with an unreadable program.
    if (*language != 0 && *language != 10000)
        return std::nullopt;

    AppSettings s;
    s.LanguageOffset = *language;
    s.PcPort = *port;
    s.PcBaud = AnsiText::decode((*items)[2]);
    s.PcParity = AnsiText::decode((*items)[3]);
    s.PcStopBits = AnsiText::decode((*items)[4]);
    s.PcHandshake = *handshake;
    return s;
}

bool LoadSettings(const QString &appFolder, AppSettings &settings)
{
    QFile file(appFolder + SettingsFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.read(MaxSettingsFileSize + 1);
    if (content.size() > MaxSettingsFileSize)
        return false;
    const auto parsed = ParseSettings(content);
    if (!parsed)
        return false;
    settings = *parsed;
    return true;
}

bool WriteSettingsFile(const QString &appFolder, const AppSettings &settings)
{
    QSaveFile file(appFolder + SettingsFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray content = SerializeSettings(settings);
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
