#include "link/ports/PortInventory.h"

#include "link/ports/PortNames.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

#include <algorithm>

namespace PortInventory {

QList<PortEntry> present()
{
    QSet<QString> listed; // devices already listed, links followed
    const auto add = [&listed](QList<PortEntry> &into, const QString &path, int number) {
        // Where ports are no files (COMn on Windows) the name itself tells them apart.
        const QString device = QFileInfo(path).canonicalFilePath();
        const QString key = device.isEmpty() ? path : device;
        if (path.isEmpty() || listed.contains(key))
            return;
        PortEntry entry;
        entry.problem = PortProblem::diagnosePath(path);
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
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : system)
        add(others, PortNames::nameOfListed(port), 0);
    std::sort(others.begin(), others.end(),
              [](const PortEntry &a, const PortEntry &b) { return a.identity.path < b.identity.path; });
    return numbered + others;
}

} // namespace PortInventory
