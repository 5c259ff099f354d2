#include "core/Settings.h"

#include "core/AnsiText.h"
#include "core/FileAccess.h"

#include <QFile>

namespace {

// Splits the file into its items. An item ends at a comma or a line end, and blanks around it carry
// nothing; an item enclosed in double quotes loses them and is a text. Quotes inside a text are
// kept as they are, so any text read here is written back in a form that reads the same. Returns
// nothing for an item that opens a quote it never closes.
std::optional<QList<QByteArray>> splitItems(const QByteArray &content, bool *quotedFlags, int maxItems)
{
    QList<QByteArray> items;
    qsizetype pos = 0;
    const qsizetype size = content.size();
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };

    while (items.size() < maxItems) {
        // Empty lines before an item carry nothing: the items do not depend on the line structure.
        while (pos < size && (content[pos] == ' ' || content[pos] == '\t' || isLineEnd(content[pos])))
            ++pos;
        if (pos >= size)
            break;
        const qsizetype start = pos;
        while (pos < size && content[pos] != ',' && !isLineEnd(content[pos]))
            ++pos;
        QByteArray item = content.mid(start, pos - start).trimmed();
        if (pos < size && content[pos] == ',')
            ++pos;
        const bool quoted = item.size() >= 2 && item.startsWith('"') && item.endsWith('"');
        if (quoted)
            item = item.mid(1, item.size() - 2);
        else if (item.startsWith('"'))
            return std::nullopt;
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

QByteArray serializeSettings(const AppSettings &s)
{
    auto quoted = [](const QString &text) { return '"' + AnsiText::encode(text) + '"'; };
    QByteArray out;
    out += QByteArray::number(s.LanguageOffset) + "\r\n";
    out += QByteArray::number(s.PcPort) + ',' + quoted(s.PcBaud) + ',' + quoted(s.PcParity) + "\r\n";
    out += quoted(s.PcStopBits) + ',' + QByteArray::number(s.PcHandshake) + "\r\n";
    return out;
}

std::optional<AppSettings> parseSettings(const QByteArray &content)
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
    if (!FileAccess::openForReading(file, nullptr))
        return false;
    const QByteArray content = file.read(MaxSettingsFileSize + 1);
    if (content.size() > MaxSettingsFileSize)
        return false;
    const auto parsed = parseSettings(content);
    if (!parsed)
        return false;
    settings = *parsed;
    return true;
}

bool writeSettingsFile(const QString &appFolder, const AppSettings &settings)
{
    return FileAccess::writeWhole(appFolder + SettingsFileName, serializeSettings(settings), nullptr);
}
