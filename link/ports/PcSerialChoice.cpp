/*
 * Turns the serial settings picked by the user into an opened port, and looks for devices on
 * several ports with them. The choice is joined into one settings text, which both the opening and
 * the search use. apply() opens first and copies the choice into the context's settings only after
 * that worked, so those settings can serve findDevices() to restore the program's port after a
 * search. Parity letters and their displayed texts are matched through one table in both
 * directions.
 */
#include "link/ports/PcSerialChoice.h"

#include "core/KorvaContext.h"
#include "core/TextIds.h"
#include "link/line/PortLine.h"
#include "link/ports/DeviceFinder.h"
#include "link/ports/PortProblems.h"

namespace {

struct ParityEntry
{
    int textId;
    const char *letter;
};
constexpr ParityEntry ParityEntries[] = {
    {TextId::PcParityNone, "N"}, {TextId::PcParityEven, "E"}, {TextId::PcParityOdd, "O"}};

} // namespace

QList<qint16> PcSerialChoice::findPorts(PortLine &port)
{
    QList<qint16> found;
    for (qint16 number = FirstPort; number <= LastPort; ++number) {
        if (port.ProbePort(number))
            found.append(number);
    }
    return found;
}

QStringList PcSerialChoice::settingsToTry(const QStringList &baudRates) const
{
    QStringList others = baudRates;
    // The chosen rate already leads the list, so it is taken out here to avoid a second try: baud
    // 19200 with rates 9600, 19200 and 115200 gives 19200, 115200, 9600.
    others.removeAll(baud);
    return QStringList{lineSettings()} + DeviceFinder::fastestFirst(others, lineSettings());
}

QList<ProbeResult> PcSerialChoice::findDevices(KorvaContext &context, PortLine &serialPort, const QList<qint16> &ports,
                                               const QStringList &baudRates, DeviceFinder &finder) const
{
    // Remembered before closing, since isOpen() can't tell afterwards whether the port has to be
    // reopened.
    const bool held = serialPort.isOpen() && ports.contains(serialPort.portNumber());
    if (held)
        serialPort.close();
    QStringList paths;
    for (const qint16 number : ports)
        paths.append(SerialPort::portNameFor(number));
    // settingsToTry() gives at least one entry, so probe() returns one result per port, in the
    // order of ports.
    const QList<ProbeResult> results = finder.probe(paths, settingsToTry(baudRates), handshake);
    if (held) {
        const AppSettings &settings = context.Settings;
        // Built from the program's settings, not from this choice, which may not have been
        // applied. The values follow the field order of the struct.
        const PcSerialChoice current{settings.PcPort, settings.PcBaud, settings.PcParity, settings.PcStopBits,
                                     settings.PcHandshake};
        context.PortReady = serialPort.OpenPort(current.port, current.lineSettings(), current.handshake);
    }
    return results;
}

QString PcSerialChoice::parityText(const KorvaContext &context, const QString &letter)
{
    for (const ParityEntry &entry : ParityEntries) {
        if (letter == QLatin1String(entry.letter))
            return context.textOrEmpty(entry.textId);
    }
    return QString();
}

QString PcSerialChoice::parityLetter(const KorvaContext &context, const QString &text)
{
    // An empty text would otherwise match an entry whose own text is empty and yield its letter.
    if (text.isEmpty())
        return QString();
    for (const ParityEntry &entry : ParityEntries) {
        if (text == context.textOrEmpty(entry.textId))
            return QLatin1String(entry.letter);
    }
    return QString();
}

QString PcSerialChoice::lineSettings() const
{
    return baud + QLatin1Char(',') + parity + QStringLiteral(",8,") + stopBits;
}

bool PcSerialChoice::apply(KorvaContext &context, PortLine &serialPort) const
{
    if (!serialPort.OpenPort(port, lineSettings(), handshake)) {
        context.PortReady = false;
        context.showMessage(openFailureMessage(context, serialPort), MessageIcon::Error);
        return false;
    }
    context.PortReady = true;
    context.Settings.PcPort = port;
    context.Settings.PcBaud = baud;
    context.Settings.PcParity = parity;
    context.Settings.PcStopBits = stopBits;
    context.Settings.PcHandshake = handshake;
    // A failed save only leaves out the confirmation: the port is open and the settings are in
    // force, so the result stays true.
    if (context.SaveSettings())
        context.showText(TextId::SerialLineOpened, MessageIcon::None);
    return true;
}

QString PcSerialChoice::openFailureMessage(const KorvaContext &context, const PortLine &serialPort)
{
    // The failure to open, then why: the port itself as it is now, or, when the port opens by itself,
    // what the system said of the settings.
    PortProblem problem = PortProblem::diagnose(serialPort.portNumber());
    if (problem.kind == PortProblem::Kind::None) {
        problem.kind = PortProblem::Kind::Other;
        problem.systemText = serialPort.openFailure();
    }
    return context.textOrEmpty(TextId::SerialLineOpenFailed) + QStringLiteral("\n\n") + problem.describe(context);
}
