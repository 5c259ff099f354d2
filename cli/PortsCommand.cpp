// ports: the serial ports present, the adapter behind each and whether the program could open it.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "core/KorvaContext.h"
#include "core/TextTable.h"
#include "link/ports/PortInventory.h"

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
        const QString state = stateName(entry.problem.kind);
        const QString reason = entry.problem.describe(english);
        run.report().line(QStringList{name, identity.path, orDash(identity.stableName), orDash(identity.serialNumber),
                                      orDash(identity.description),
                                      entry.canOpen() ? state : state + QStringLiteral(": ") + reason}
                              .join(QLatin1Char('\t')));
        QJsonObject port{{QStringLiteral("port"), name},
                         {QStringLiteral("path"), identity.path},
                         {QStringLiteral("stable_name"), identity.stableName},
                         {QStringLiteral("serial_number"), identity.serialNumber},
                         {QStringLiteral("vendor_id"), identity.vendorId},
                         {QStringLiteral("product_id"), identity.productId},
                         {QStringLiteral("description"), identity.description},
                         {QStringLiteral("can_open"), entry.canOpen()},
                         {QStringLiteral("state"), state}};
        if (!entry.canOpen())
            port.insert(QStringLiteral("reason"), reason);
        ports.append(port);
    }
    run.report().set(QStringLiteral("ports"), ports);
    if (entries.isEmpty())
        run.report().note(QStringLiteral("no serial port present"));
    return std::nullopt;
}
