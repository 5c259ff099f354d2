/*
 * Finds out why a port cannot be opened by trying it, and turns the finding into text for the
 * user. Both ways in, by Com number and by path, set the path, let examine settle the kind, and
 * only then ask findHolders, which depends on that kind. The finished value holds all that
 * describe needs, so the text can be made later without touching the device again.
 */
#include "link/ports/PortProblems.h"

#include "core/KorvaContext.h"
#include "core/TextIds.h"
#include "link/line/PortLine.h"

PortProblem PortProblem::diagnose(qint16 number)
{
    PortProblem problem;
    problem.number = number;
    problem.path = SerialPort::portNameFor(number);
    problem.examine();
    problem.findHolders();
    return problem;
}

PortProblem PortProblem::diagnosePath(const QString &path)
{
    PortProblem problem;
    problem.path = path;
    problem.examine();
    problem.findHolders();
    return problem;
}

void PortProblem::findHolders()
{
    // Held can come from the system's own look at the device or from the trial opening; examine
    // must have run before this.
    if (kind == Kind::Held)
        holders = portHolders(path);
}

void PortProblem::examine()
{
    if (path.isEmpty()) {
        kind = Kind::Missing;
        return;
    }
    // A network line is tried only by connecting, which the line's own opening has done: its failure
    // says why.
    if (PortLine::isNetworkName(path))
        return;
    // A finding here is final: the trial opening would turn Permission into Held, since it takes a
    // refusal for another program's lock.
    if (!examineDevice())
        return;
    Line::OpenFailure failure = Line::OpenFailure::None;
    QString text;
    if (SerialPort::tryOpen(path, &failure, &text))
        return;
    // The device itself opens, so a refusal now is another program's lock on it (on Windows, where
    // the device cannot be tried apart, "access denied" means the same).
    if (failure == Line::OpenFailure::Denied) {
        kind = Kind::Held;
    } else if (failure == Line::OpenFailure::Missing) {
        // Reached when the device vanishes between the system's look and this attempt, or on
        // Windows, where examineDevice looks at nothing.
        kind = Kind::Missing;
    } else {
        kind = Kind::Other;
        systemText = text;
    }
}

QList<PortProblem> PortProblem::diagnoseExisting(qint16 first, qint16 last)
{
    QList<PortProblem> problems;
    for (qint16 number = first; number <= last; ++number) {
        const PortProblem problem = diagnose(number);
        // A network line is left out too: examine does not try it, so its kind stays None.
        if (problem.kind != Kind::None && problem.kind != Kind::Missing)
            problems.append(problem);
    }
    return problems;
}

QString PortProblem::describe(const KorvaContext &context) const
{
    const QString name = number != 0 ? QStringLiteral("Com%1").arg(number) : path;
    // Name and path take the two lowest place markers of the text, and an arg chained after this
    // call takes the next ones. A translation must therefore number them in that order: name %1,
    // path %2, then details from %3.
    const auto text = [&](int id) { return context.textOrEmpty(id).arg(name, path); };
    switch (kind) {
    case Kind::None: return QString();
    case Kind::Missing: return text(TextId::PortNotFound);
    case Kind::NotSerial: return text(TextId::PortNotASerialDevice);
    case Kind::Permission: return text(TextId::PortJoinTheGroup).arg(group, account);
    case Kind::OwnerOnly: return text(TextId::PortOnlyTheOwner).arg(owner, group, account);
    case Kind::Held: {
        if (holders.isEmpty())
            return text(TextId::PortUsedByAnother);
        QStringList named;
        for (const PortHolder &holder : holders)
            named.append(
                context.textOrEmpty(TextId::PortHolderProcess).arg(holder.program, QString::number(holder.processId)));
        return text(TextId::PortUsedByNamed).arg(named.join(QStringLiteral(", ")));
    }
    case Kind::NotResponding: return text(TextId::PortDoesNotRespond).arg(systemText);
    case Kind::Other: return text(TextId::PortCannotBeOpened).arg(systemText);
    }
    return QString();
}

QString PortProblem::explainEmptyList(const KorvaContext &context, const QList<PortProblem> &problems)
{
    // diagnoseExisting leaves out ports that open as well as missing ones, so its empty list means
    // "no port present" only when the caller found none that opens.
    if (problems.isEmpty())
        return context.textOrEmpty(TextId::NoPortPresent);
    QString message = context.textOrEmpty(TextId::NoPortCanBeOpened);
    for (const PortProblem &problem : problems)
        message += QLatin1Char('\n') + problem.describe(context);
    return message;
}
