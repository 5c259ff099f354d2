/*
 * Passes the Line interface on to one of two member lines, serial or network, chosen by the form
 * of the name at each opening. Signals of both are relayed, but only from the line that is current
 * when they fire. Openings by text or Com number end in open() once their settings parse, and a
 * failure is recorded in this object as well.
 */
#include "link/line/PortLine.h"

#include "link/line/NetworkAddress.h"

PortLine::PortLine(QObject *parent) : Line(parent)
{
    for (Line *kind : {static_cast<Line *>(&m_serial), static_cast<Line *>(&m_network)}) {
        connect(kind, &Line::activity, this, [this, kind] {
            if (kind == m_current)
                emit activity();
        });
        connect(kind, &Line::lineLost, this, [this, kind] {
            if (kind == m_current)
                onLost();
        });
    }
}

PortLine::~PortLine()
{
    // The kinds go before this object's own part: what they say while going is for nobody.
    m_serial.disconnect(this);
    m_network.disconnect(this);
}

bool PortLine::isNetworkName(const QString &name)
{
    return NetworkAddress::looksLikeNetwork(name);
}

void PortLine::onLost()
{
    markLost();
    emit lineLost();
}

bool PortLine::open(const QString &address, const LineSettings &settings)
{
    // Only one kind is open at a time: the other is closed before this one opens.
    Line *kind = isNetworkName(address) ? static_cast<Line *>(&m_network) : static_cast<Line *>(&m_serial);
    if (kind != m_current)
        m_current->close();
    // Switched before the opening: a network line processes events while it connects, and its
    // signals must already pass the constructor's filter.
    m_current = kind;
    beginOpening(address);
    m_portNumber = NoPortNumber;
    if (m_current->open(address, settings))
        return true;
    return failOpening(m_current->openFailureKind(), m_current->openFailure());
}

bool PortLine::openPath(const QString &path, const QString &lineSettings, qint16 flowControl)
{
    if (const auto settings = LineSettings::parse(lineSettings, flowControl))
        return open(path, *settings);
    // Settings that do not parse still close the line held so far, as any other failed opening
    // does.
    close();
    beginOpening(path);
    m_portNumber = NoPortNumber;
    return failOpening(OpenFailure::InvalidSettings, QStringLiteral("invalid port or settings"));
}

bool PortLine::OpenPort(qint16 portNumber, const QString &lineSettings, qint16 flowControl)
{
    return openPortAt(portNumber, SerialPort::portNameFor(portNumber), lineSettings, flowControl);
}

bool PortLine::openPortAt(qint16 portNumber, const QString &path, const QString &lineSettings, qint16 flowControl)
{
    const bool opened = openPath(path, lineSettings, flowControl);
    // Set after openPath, which resets the number, and on failure too: a failed OpenPort(3, ...)
    // leaves portNumber() at 3.
    m_portNumber = portNumber;
    return opened;
}

bool PortLine::ProbePort(qint16 portNumber)
{
    const QString name = SerialPort::portNameFor(portNumber);
    // For a network name only the address's form is checked.
    if (isNetworkName(name))
        return NetworkAddress::parse(name).has_value();
    // The port held open answers True without being disturbed.
    if (isOpen() && m_portNumber != NoPortNumber && portNumber == m_portNumber)
        return true;
    return !name.isEmpty() && SerialPort::tryOpen(name);
}
