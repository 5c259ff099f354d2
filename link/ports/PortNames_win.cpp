// Com n on Windows: the system's own port "COMn"; there is no ports file and no device path.
#include "link/ports/PortNames.h"

#include "link/win/ComPortName_win.h"

#include <QSerialPortInfo>

namespace PortNames {

bool pathsAllowed()
{
    return false;
}

QString portNameFor(int portNumber)
{
    return QString::fromStdString(ComPortName(portNumber));
}

std::optional<LineSettings> lineSettingsFor(int)
{
    return std::nullopt;
}

bool namedByUser(int)
{
    return false; // Com n is the system's own COMn
}

std::optional<Problem> unusedBecause(int)
{
    return std::nullopt;
}

QMap<int, QString> allPortNames()
{
    QMap<int, QString> names;
    for (int number = FirstPort; number <= LastPort; ++number)
        names.insert(number, portNameFor(number));
    return names;
}

QString nameOfListed(const QSerialPortInfo &port)
{
    return port.portName(); // "COM3", as Com n names it
}

} // namespace PortNames
