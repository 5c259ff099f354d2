#include "link/ports/PortInventory.h"

#include "link/line/PortLine.h"
#include "link/ports/PortNames.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

#include <algorithm>

namespace PortInventory {

namespace {

// The ports of both lists, each once; tryEach: each examined and tried the way the program opens it,
// else only whether it is there.
QList<PortEntry> entries(bool tryEach)
{
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    QSet<QString> systemNames;
    for (const QSerialPortInfo &port : system)
        systemNames.insert(PortNames::nameOfListed(port));

    QSet<QString> listed; // devices already listed, links followed
    const auto add = [&](QList<PortEntry> &into, const QString &path, int number) {
        // Where ports are no files (COMn on Windows) the name itself tells them apart.
        const QString device = QFileInfo(path).canonicalFilePath();
        const QString key = device.isEmpty() ? path : device;
        if (path.isEmpty() || listed.contains(key))
            return;
        PortEntry entry;
        if (tryEach) {
            entry.problem = PortProblem::diagnosePath(path);
        } else {
            entry.problem.path = path;
            const bool there = PortLine::isNetworkName(path) || systemNames.contains(path) || QFileInfo::exists(path);
            entry.problem.kind = there ? PortProblem::Kind::None : PortProblem::Kind::Missing;
        }
        if (entry.problem.kind == PortProblem::Kind::Missing)
            return;
        listed.insert(key);
        entry.problem.number = qint16(number);
        entry.identity = AdapterIdentity::of(path);
        into.append(entry);
    };

    QList<PortEntry> numbered;
    const QMap<int, QString> named = PortNames::allPortNames();
    for (auto it = named.begin(); it != named.end(); ++it)
        add(numbered, it.value(), it.key());

    QList<PortEntry> others;
    for (const QSerialPortInfo &port : system)
        add(others, PortNames::nameOfListed(port), 0);
    std::sort(others.begin(), others.end(),
              [](const PortEntry &a, const PortEntry &b) { return a.identity.path < b.identity.path; });
    return numbered + others;
}

} // namespace

QList<PortEntry> present()
{
    return entries(true);
}

QList<PortEntry> listed()
{
    return entries(false);
}

} // namespace PortInventory
