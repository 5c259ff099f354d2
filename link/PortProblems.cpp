/*
 * Finds out why a port cannot be opened and puts the reason into words. Both diagnose functions
 * fill in the path and let examine() set the kind, first from the device file and then from a
 * trial open through SerialPort. describe() later turns the kind and the stored names into a
 * sentence, and explainEmptyList joins such sentences into one message.
 */
#include "link/PortProblems.h"

#include "core/KorvaContext.h"
#include "link/SerialPort.h"

#include <QSerialPort>

namespace {

// Texts of the reasons, each with the port's name as %1 and its path as %2.
enum ReasonText {
    NoPortCanBeOpened = 6301,
    NoPortPresent = 6302,
    JoinTheGroup = 6303,      // %3 group, %4 account
    OnlyTheOwner = 6304,      // %3 owner, %4 group, %5 account
    UsedByAnother = 6305,
    DoesNotRespond = 6306,    // %3 system text
    NotASerialDevice = 6307,
    NotFound = 6308,
    CannotBeOpened = 6309,    // %3 system text
};

} // namespace

PortProblem PortProblem::diagnose(qint16 number)
{
    PortProblem problem;
    problem.number = number;
    problem.path = SerialPort::portNameFor(number);
    problem.examine();
    return problem;
}

PortProblem PortProblem::diagnosePath(const QString &path)
{
    PortProblem problem;
    problem.path = path;
    problem.examine();
    return problem;
}

void PortProblem::examine()
{
    // A number for which the port layer has no name arrives here with an empty path.
    if (path.isEmpty()) {
        kind = Kind::Missing;
        return;
    }
    // On false, examineDevice has already set the kind and the names that its text needs.
    if (!examineDevice())
        return;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString text;
    if (SerialPort::tryOpen(path, &error, &text))
        return;
    // The device itself opens, so a refusal now is another program's lock on it (on Windows, where
    // the device cannot be tried apart, "access denied" means the same).
    if (error == QSerialPort::PermissionError) {
        kind = Kind::Held;
    } else if (error == QSerialPort::DeviceNotFoundError) {
        kind = Kind::Missing;
    } else {
        kind = Kind::Other;
        // Kept only here: the texts for a held and for a missing port have no place for it.
        systemText = text;
    }
}

QList<PortProblem> PortProblem::diagnoseExisting(qint16 first, qint16 last)
{
    QList<PortProblem> problems;
    for (qint16 number = first; number <= last; ++number) {
        const PortProblem problem = diagnose(number);
        // Ports that open and numbers without a device are left out, so an empty list can mean
        // either that all is well or that nothing is there.
        if (problem.kind != Kind::None && problem.kind != Kind::Missing)
            problems.append(problem);
    }
    return problems;
}

QString PortProblem::describe(const KorvaContext &context) const
{
    const QString name = number != 0 ? QStringLiteral("Com%1").arg(number) : path;
    // Fills %1 and %2 first; a further arg call then takes the lowest markers left, so for
    // JoinTheGroup the group goes to %3 and the account to %4.
    const auto text = [&](int id) { return context.textOrEmpty(id).arg(name, path); };
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::Missing:
        return text(NotFound);
    case Kind::NotSerial:
        return text(NotASerialDevice);
    case Kind::Permission:
        return text(JoinTheGroup).arg(group, account);
    case Kind::OwnerOnly:
        return text(OnlyTheOwner).arg(owner, group, account);
    case Kind::Held:
        return text(UsedByAnother);
    case Kind::NotResponding:
        return text(DoesNotRespond).arg(systemText);
    case Kind::Other:
        return text(CannotBeOpened).arg(systemText);
    }
    return QString();
}

QString PortProblem::explainEmptyList(const KorvaContext &context, const QList<PortProblem> &problems)
{
    // Because diagnoseExisting leaves out missing ports, no problems is read here as no port
    // present.
    if (problems.isEmpty())
        return context.textOrEmpty(NoPortPresent);
    QString message = context.textOrEmpty(NoPortCanBeOpened);
    for (const PortProblem &problem : problems)
        message += QLatin1Char('\n') + problem.describe(context);
    return message;
}
