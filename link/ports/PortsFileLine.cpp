/*
 * Turns one line of the ports file into its values and back. parse works from left to right,
 * number, path, settings, flow control, and returns the first problem it meets, so the order of
 * the checks decides which kind is reported. text writes the values in one fixed form, whatever
 * blanks and letter case the line had.
 */
#include "link/ports/PortsFileLine.h"

#include "link/line/NetworkAddress.h"
#include "link/ports/PortNames.h"

#include <QRegularExpression>
#include <QStringList>

namespace PortNames {

std::variant<PortsFileLine, Problem> PortsFileLine::parse(const QString &line)
{
    static const QRegularExpression form(QStringLiteral("^[Cc][Oo][Mm]([0-9]+)\\s*=\\s*(.*)$"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The line's position and text stay 0 and empty here, since parse is not told where the line
    // stands.
    const auto problem = [](Problem::Kind kind, int number = 0) { return Problem{kind, 0, QString(), number}; };

    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return problem(Problem::NotComEqualsPath);
    PortsFileLine result;
    bool ok = false;
    result.number = match.captured(1).toInt(&ok);
    // Digits too large for an int, as in "Com99999999999=/dev/ttyS0", fail in toInt and are
    // reported as out of range too.
    if (!ok || result.number < FirstPort || result.number > LastPort)
        return problem(Problem::NumberOutOfRange);

    const QStringList words = match.captured(2).split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return problem(Problem::NoPath, result.number);
    result.path = words[0];
    // Tested before the leading '/', which a network address does not have.
    if (NetworkAddress::looksLikeNetwork(result.path)) {
        if (!NetworkAddress::parse(result.path))
            return problem(Problem::BadNetworkAddress, result.number);
    } else if (!result.path.startsWith(QLatin1Char('/'))) {
        return problem(Problem::RelativePath, result.number);
    }
    // Comes after the path checks: "Com3=ttyUSB1 a b c" is a RelativePath, which blocksPort does
    // not count, and not TooManyWords, which it does.
    if (words.size() > 3)
        return problem(Problem::TooManyWords, result.number);
    if (words.size() == 1)
        return result;

    // Whatever the settings say must be what the port is opened with: nothing is half-used.
    const std::optional<LineSettings> settings = LineSettings::parse(words[1]);
    if (!settings || settings->dataBits != 8 || !LineSettings::isDeviceRate(settings->baud))
        return problem(Problem::BadLineSettings, result.number);
    result.settings = settings;
    if (words.size() == 3) {
        const std::optional<LineSettings::Flow> flow = LineSettings::flowFromWord(words[2]);
        if (!flow)
            return problem(Problem::BadFlow, result.number);
        result.settings->flow = *flow;
    }
    return result;
}

QString PortsFileLine::text() const
{
    // The path goes in last, so a "%1" inside it is not taken for a place marker.
    QString line = QStringLiteral("Com%1=%2").arg(number).arg(path);
    if (settings)
        line += QLatin1Char(' ') + settings->text() + QLatin1Char(' ') + settings->flowWord();
    return line;
}

} // namespace PortNames
