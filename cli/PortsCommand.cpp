// ports: the serial ports present, the adapter behind each and whether the program could open it.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/PortChoice.h"
#include "core/KorvaContext.h"
#include "core/TextTable.h"
#include "link/line/PortLine.h"
#include "link/ports/PortInventory.h"
#include "link/ports/PortNames.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// A short name for the state, for scripts that branch on it.
QString stateName(PortProblem::Kind kind)
{
    switch (kind) {
    case PortProblem::Kind::None: return QStringLiteral("can be opened");
    case PortProblem::Kind::Held: return QStringLiteral("held");
    case PortProblem::Kind::Permission:
    case PortProblem::Kind::OwnerOnly: return QStringLiteral("not permitted");
    case PortProblem::Kind::Missing: return QStringLiteral("missing");
    case PortProblem::Kind::NotSerial: return QStringLiteral("not serial");
    case PortProblem::Kind::NotResponding: return QStringLiteral("not responding");
    case PortProblem::Kind::Other: break;
    }
    return QStringLiteral("cannot be opened");
}

struct NetworkTrial
{
    bool opened = false;
    QString failure;
    QString lineSettings; // as the line takes them, or that the server sets them
};

// Only a connection tells whether a network line's server is there and takes the line settings: those
// of Com n's line in the ports file, else those the run would use.
NetworkTrial tryNetworkLine(CliRun &run, const QString &address, int number)
{
    PortChoice choice;
    chooseLineSettings(run.options(), run.settings(), choice);
    chooseNetworkOptions(run.options(), choice);
    std::optional<LineSettings> settings = number != 0 ? PortNames::lineSettingsFor(number) : std::nullopt;
    if (!settings)
        settings = LineSettings::parse(choice.lineSettings, choice.flowControl);
    NetworkTrial trial;
    if (!settings) {
        trial.failure = QStringLiteral("the line settings %1 are not valid").arg(choice.lineSettings);
        return trial;
    }
    NetworkLine line;
    line.setOptions(choice.network);
    trial.opened = line.open(address, *settings);
    trial.failure = line.openFailure();
    trial.lineSettings = line.carriesSettings() ? settings->text() + QLatin1Char(' ') + settings->flowWord()
                                                : QStringLiteral("set at the device server");
    line.close();
    return trial;
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

CommandResult runPorts(CliRun &run, const QStringList &arguments)
{
    if (auto failure = run.argumentCountError(arguments, 0, 0))
        return failure;
    if (!run.options().ports.isEmpty())
        return usageError(QStringLiteral("ports lists every port present; it takes no --port"));

    // The reasons in English, as every message of the tool.
    KorvaContext english(nullptr);
    english.setLanguageOffset(EnglishOffset);
    QJsonArray ports;
    const QList<PortEntry> entries = PortInventory::present();
    for (const PortEntry &entry : entries) {
        const AdapterIdentity &identity = entry.identity;
        const QString name =
            entry.problem.number != 0 ? QStringLiteral("COM%1").arg(entry.problem.number) : identity.path;
        QString state = stateName(entry.problem.kind);
        QString reason = entry.problem.describe(english);
        bool canOpen = entry.canOpen();
        QString lineSettings;
        if (PortLine::isNetworkName(identity.path)) {
            const NetworkTrial trial = tryNetworkLine(run, identity.path, entry.problem.number);
            canOpen = trial.opened;
            state = stateName(canOpen ? PortProblem::Kind::None : PortProblem::Kind::Other);
            reason = QStringLiteral("%1: %2").arg(name, trial.failure);
            lineSettings = trial.lineSettings;
        }
        // A network line has no adapter to describe: its line settings stand there instead.
        run.report().line(QStringList{name, identity.path, orDash(identity.stableName), orDash(identity.serialNumber),
                                      orDash(lineSettings.isEmpty() ? identity.description : lineSettings),
                                      canOpen ? state : state + QStringLiteral(": ") + reason}
                              .join(QLatin1Char('\t')));
        QJsonObject port{{QStringLiteral("port"), name},
                         {QStringLiteral("path"), identity.path},
                         {QStringLiteral("stable_name"), identity.stableName},
                         {QStringLiteral("serial_number"), identity.serialNumber},
                         {QStringLiteral("vendor_id"), identity.vendorId},
                         {QStringLiteral("product_id"), identity.productId},
                         {QStringLiteral("description"), identity.description},
                         {QStringLiteral("can_open"), canOpen},
                         {QStringLiteral("state"), state}};
        if (!canOpen)
            port.insert(QStringLiteral("reason"), reason);
        if (!lineSettings.isEmpty())
            port.insert(QStringLiteral("line_settings"), lineSettings);
        ports.append(port);
    }
    run.report().set(QStringLiteral("ports"), ports);
    if (entries.isEmpty())
        run.report().note(QStringLiteral("no serial port present"));
    return std::nullopt;
}
