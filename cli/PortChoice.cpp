/*
 * Turns the text of --port and the line options into a PortChoice. choosePort first decides
 * between a Com number, a network address and a device path, because the lookup in the ports file
 * depends on that result; only then are the line and network settings filled in. An empty path
 * marks a Com port throughout, and id and devicePath rely on it. portMembers goes through the same
 * decision with default settings, so documents name a port just as a run would choose it.
 */
#include "cli/PortChoice.h"

#include "link/line/NetworkAddress.h"
#include "link/line/SerialPort.h"
#include "link/ports/PortNames.h"

#include <limits>

std::optional<QString> comNumberDigits(const QString &text)
{
    // Read by hand rather than by a pattern: every run reads its --port here, and compiling a pattern
    // is a measurable part of a short run's start.
    const qsizetype start = text.startsWith(QLatin1String("com"), Qt::CaseInsensitive) ? 3 : 0;
    // "COM" alone leaves nothing and is no Com number. Leading zeros are kept: "com05" gives "05".
    const QString digits = text.mid(start);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return digits;
}

namespace {

QString nameOfComPort(qint16 number)
{
    const QString com = QStringLiteral("COM%1").arg(number);
    const QString device = SerialPort::portNameFor(number);
    // The device is added in brackets only when it says more than the Com name itself.
    if (device.isEmpty() || device == com)
        return com;
    return QStringLiteral("%1 (%2)").arg(com, device);
}

} // namespace

QString PortChoice::id() const
{
    return path.isEmpty() ? QStringLiteral("COM%1").arg(portNumber) : path;
}

QString PortChoice::devicePath() const
{
    return path.isEmpty() ? SerialPort::portNameFor(portNumber) : path;
}

QJsonObject portMembers(const QString &typed)
{
    // Only the port is set, so the line settings worked out along the way are defaults, and they
    // are dropped with the choice.
    CliOptions options;
    options.ports = QStringList{typed};
    PortChoice choice;
    QString error;
    if (!choosePort(options, AppSettings(), choice, error))
        return {{QStringLiteral("port"), typed}};
    return {{QStringLiteral("port"), choice.id()}, {QStringLiteral("path"), choice.devicePath()}};
}

QString notAComPortMessage(const QString &port)
{
    return QStringLiteral("--port: \"%1\" is not a Com port; write it as COM5 or 5").arg(port);
}

bool choosePort(const CliOptions &options, const AppSettings &settings, PortChoice &choice, QString &error)
{
    // Stands when no --port is given. With a path it stays as it is, but the path then takes
    // precedence.
    choice.portNumber = settings.PcPort;
    if (const std::optional<QString> port = options.singlePort()) {
        if (const std::optional<QString> digits = comNumberDigits(*port)) {
            bool ok = false;
            const int number = digits->toInt(&ok);
            // toInt fails for digits beyond an int, and the upper bound is 32767: 32768 is refused
            // here, before the cast to qint16 could change its value.
            if (!ok || number < 1 || number > std::numeric_limits<qint16>::max()) {
                error = QStringLiteral("--port: there is no Com port %1").arg(*digits);
                return false;
            }
            choice.portNumber = qint16(number);
        } else if (NetworkAddress::looksLikeNetwork(*port)) {
            // Text that looks like a network address is judged as one only: a malformed address is
            // refused with the parser's reason rather than tried as a device path.
            QString why;
            if (!NetworkAddress::parse(*port, &why)) {
                error = QStringLiteral("--port: %1 (%2)").arg(why, *port);
                return false;
            }
            choice.path = *port;
            choice.name = *port;
        } else if (PortNames::pathsAllowed()) {
            choice.path = *port;
            choice.name = *port;
        } else {
            error = notAComPortMessage(*port);
            return false;
        }
    }
    if (choice.name.isEmpty())
        choice.name = nameOfComPort(choice.portNumber);

    // Each setting from its option, else from the ports file's line of Com n, else the settings file.
    AppSettings fallback = settings;
    // The ports file is looked up by Com number, so a path skips it. Only the copy is changed; the
    // caller's settings stay as they are.
    if (choice.path.isEmpty()) {
        if (const std::optional<LineSettings> fromFile = PortNames::lineSettingsFor(choice.portNumber)) {
            fallback.PcBaud = QString::number(fromFile->baud);
            fallback.PcParity = fromFile->parityLetter();
            fallback.PcStopBits = QString::number(fromFile->stopBits);
            fallback.PcHandshake = qint16(fromFile->flow);
        }
    }
    chooseLineSettings(options, fallback, choice);
    chooseNetworkOptions(options, choice);
    return true;
}

void chooseNetworkOptions(const CliOptions &options, PortChoice &choice)
{
    // The environment fills every field first; an option that was given then replaces its own
    // field alone.
    choice.network = NetworkOptions::fromEnvironment();
    choice.network.connectTimeoutMs = options.connectTimeoutMs.value_or(choice.network.connectTimeoutMs);
    choice.network.caFile = options.caFile.value_or(choice.network.caFile);
    choice.network.certFile = options.certFile.value_or(choice.network.certFile);
    choice.network.keyFile = options.keyFile.value_or(choice.network.keyFile);
}

void chooseLineSettings(const CliOptions &options, const AppSettings &settings, PortChoice &choice)
{
    const QString baud = options.baud.value_or(settings.PcBaud);
    const QString parity = options.parity.value_or(settings.PcParity);
    const QString stop = options.stop.value_or(settings.PcStopBits);
    // Eight data bits are fixed: 19200, N and 1 become "19200,N,8,1".
    choice.lineSettings = baud + QLatin1Char(',') + parity + QStringLiteral(",8,") + stop;
    choice.flowControl = options.flow.value_or(settings.PcHandshake);
}
