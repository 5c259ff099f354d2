/*
 * Lists the ports present, each with its adapter's identity and the result of a trial open. Ports
 * with a number come first, in ascending order, then the system's remaining ones by path.
 */
#include "link/PortInventory.h"

#include "link/PortNames.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

#include <algorithm>

namespace PortInventory {

QList<PortEntry> present()
{
    QSet<QString> listed; // devices already listed, links followed
    const auto add = [&listed](QList<PortEntry> &into, const QString &path, int number) {
        // Empty when the path leads to no existing file, so such names are dropped. Two links to
        // one device give the same result, and the first one added wins, which favours the
        // numbered name.
        const QString device = QFileInfo(path).canonicalFilePath();
        if (device.isEmpty() || listed.contains(device))
            return;
        listed.insert(device);
        PortEntry entry;
        entry.identity = AdapterIdentity::of(path);
        entry.problem = PortProblem::diagnosePath(path);
        // diagnosePath knows only the path; 0 makes describe() name the port by it.
        entry.problem.number = qint16(number);
        into.append(entry);
    };

    QList<PortEntry> numbered;
    const QMap<int, QString> named = PortNames::allPortNames();
    for (auto it = named.begin(); it != named.end(); ++it)
        add(numbered, it.value(), it.key());

    QList<PortEntry> others;
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : system)
        add(others, port.systemLocation(), 0);
    std::sort(others.begin(), others.end(),
              [](const PortEntry &a, const PortEntry &b) { return a.identity.path < b.identity.path; });
    return numbered + others;
}

} // namespace PortInventory
