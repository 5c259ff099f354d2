// Com n on systems with device files: the environment, the ports file, then the fixed table.
#include "link/ports/PortNames.h"

#include <QSerialPortInfo>

namespace PortNames {

namespace {

QString fixedTableName(int portNumber)
{
    if (portNumber >= 1 && portNumber <= 8)
        return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 1);
    if (portNumber >= 9 && portNumber <= 12)
        return QStringLiteral("/dev/ttyACM%1").arg(portNumber - 9);
    if (portNumber >= 13 && portNumber <= 16)
        return QStringLiteral("/dev/ttyS%1").arg(portNumber - 13);
    return QString();
}

// Com n's device by the environment, then the ports file already read, then the fixed table.
QString nameIn(int portNumber, const PortsFile &file)
{
    const QByteArray variable = "KORVA_COM" + QByteArray::number(portNumber);
    const QString fromEnvironment = qEnvironmentVariable(variable.constData());
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromFile = file.paths.value(portNumber);
    if (!fromFile.isEmpty())
        return fromFile;
    // A line that names Com n but cannot be used whole: no other device stands in for the one it meant.
    if (file.unused.contains(portNumber))
        return QString();
    return fixedTableName(portNumber);
}

bool namedByEnvironment(int portNumber)
{
    const QByteArray variable = "KORVA_COM" + QByteArray::number(portNumber);
    return !qEnvironmentVariable(variable.constData()).isEmpty();
}

} // namespace

bool pathsAllowed()
{
    return true;
}

QString portNameFor(int portNumber)
{
    return nameIn(portNumber, readPortsFile(portsFilePath()));
}

std::optional<LineSettings> lineSettingsFor(int portNumber)
{
    if (namedByEnvironment(portNumber))
        return std::nullopt;
    const PortsFile file = readPortsFile(portsFilePath());
    if (!file.settings.contains(portNumber))
        return std::nullopt;
    return file.settings.value(portNumber);
}

bool namedByUser(int portNumber)
{
    return namedByEnvironment(portNumber) || readPortsFile(portsFilePath()).paths.contains(portNumber);
}

std::optional<Problem> unusedBecause(int portNumber)
{
    if (namedByEnvironment(portNumber))
        return std::nullopt;
    const PortsFile file = readPortsFile(portsFilePath());
    if (!file.unused.contains(portNumber))
        return std::nullopt;
    return file.unused.value(portNumber);
}

QMap<int, QString> allPortNames()
{
    QMap<int, QString> names;
    const PortsFile file = readPortsFile(portsFilePath());
    for (int number = FirstPort; number <= LastPort; ++number) {
        if (const QString name = nameIn(number, file); !name.isEmpty())
            names.insert(number, name);
    }
    return names;
}

QString nameOfListed(const QSerialPortInfo &port)
{
    return port.systemLocation();
}

} // namespace PortNames
