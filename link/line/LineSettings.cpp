/*
 * Turns a settings text and a flow control index into LineSettings and back into words, and
 * computes how long characters take on the line. parse() fills a local object and hands it out
 * only once every item has passed, so callers get complete settings or nothing. Flow control
 * travels apart from the four-item text, as an index or as a word. wireTimeMs() works from the
 * same fields.
 */
#include "link/line/LineSettings.h"

#include <QStringList>

#include <algorithm>

namespace {

// The words of the flow controls, at the index of their code.
constexpr std::array<QLatin1StringView, 3> FlowWords{QLatin1StringView("none"), QLatin1StringView("xonxoff"),
                                                     QLatin1StringView("rtscts")};

} // namespace

std::optional<LineSettings> LineSettings::parse(const QString &text, qint16 flowControl)
{
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() != 4 || flowControl < 0 || flowControl > 2)
        return std::nullopt;
    LineSettings settings;
    bool ok = false;
    settings.baud = items[0].toInt(&ok);
    // toInt() would take a leading plus sign, so it is refused by hand. The rate need only be
    // positive: 12345 passes here, and isDeviceRate() is the separate check against the list.
    if (!ok || settings.baud <= 0 || items[0].startsWith(QLatin1Char('+')))
        return std::nullopt;

    const QString parity = items[1].toUpper();
    if (parity == QLatin1String("N"))
        settings.parity = Parity::None;
    else if (parity == QLatin1String("E"))
        settings.parity = Parity::Even;
    else if (parity == QLatin1String("O"))
        settings.parity = Parity::Odd;
    else
        return std::nullopt;

    settings.dataBits = items[2].toInt(&ok);
    if (!ok || settings.dataBits < 5 || settings.dataBits > 8)
        return std::nullopt;

    if (items[3] == QLatin1String("1"))
        settings.stopBits = 1;
    else if (items[3] == QLatin1String("2"))
        settings.stopBits = 2;
    else
        return std::nullopt;
    // The index was held to 0..2 above, which are the values of Flow in their order.
    settings.flow = Flow(flowControl);
    return settings;
}

QString LineSettings::text() const
{
    return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(parityLetter()).arg(dataBits).arg(stopBits);
}

QString LineSettings::parityLetter() const
{
    switch (parity) {
    case Parity::Even: return QStringLiteral("E");
    case Parity::Odd: return QStringLiteral("O");
    case Parity::None: break;
    }
    return QStringLiteral("N");
}

QString LineSettings::flowName() const
{
    switch (flow) {
    case Flow::XonXoff: return QStringLiteral("XON/XOFF flow control");
    case Flow::RtsCts: return QStringLiteral("RTS/CTS flow control");
    case Flow::None: break;
    }
    return QStringLiteral("no flow control");
}

bool LineSettings::isDeviceRate(qint32 rate)
{
    return std::find(DeviceRates.begin(), DeviceRates.end(), rate) != DeviceRates.end();
}

std::optional<LineSettings::Flow> LineSettings::flowFromWord(const QString &word)
{
    for (size_t code = 0; code < FlowWords.size(); ++code) {
        // The position in FlowWords is the value of Flow, so both must keep the same order.
        if (word.compare(FlowWords[code], Qt::CaseInsensitive) == 0)
            return Flow(code);
    }
    return std::nullopt;
}

QString LineSettings::flowWord() const
{
    return FlowWords[size_t(flow)];
}

int LineSettings::wireTimeMs(qint64 characters) const
{
    if (characters <= 0 || baud <= 0)
        return 0;
    // Counted in half bits, so that the sum stays exact whatever the frame.
    qint64 halfBits = 2 * (1 + qint64(dataBits)) + 2 * qint64(stopBits);
    if (parity != Parity::None)
        halfBits += 2;
    // For 19200,N,8,1 a character is 20 half bits, so 10 characters give 200000, divided by 38400
    // and rounded up: 6 ms.
    const qint64 total = characters * halfBits * 1000;
    return int((total + 2 * qint64(baud) - 1) / (2 * qint64(baud)));
}
