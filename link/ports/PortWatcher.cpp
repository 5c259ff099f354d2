/*
 * Two timers lead to the one signal: device events restart a short settling timer, and a steady
 * timer compares the named ports with those last seen. Both paths store the new state in
 * m_lastSeen before they emit, so a change announced by one is not announced again by the other.
 * waitUntil builds a watcher of its own and uses its signal to wake a local event loop.
 */
#include "link/ports/PortWatcher.h"

#include "link/ports/DeviceEvents.h"
#include "link/ports/PortNames.h"

#include <QEventLoop>
#include <QFileInfo>

namespace {

// An adapter plugged in raises a handful of events within a few milliseconds; one look after them.
constexpr int SettleMs = 100;

} // namespace

PortWatcher::PortWatcher(QObject *parent) : QObject(parent), m_events(DeviceEvents::start())
{
    m_lastSeen = namedPorts();
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        m_lastSeen = namedPorts();
        emit portsChanged();
    });
    // start() on a running timer begins it anew, so events at 0, 30 and 60 ms give one signal at
    // about 160 ms.
    if (m_events)
        connect(m_events.get(), &DeviceEvents::serialDeviceChanged, &m_settle, qOverload<>(&QTimer::start));
    m_look.setInterval(LookIntervalMs);
    m_look.setTimerType(Qt::CoarseTimer);
    connect(&m_look, &QTimer::timeout, this, &PortWatcher::look);
    m_look.start();
}

// Defined here, where DeviceEvents is a complete type, as the unique_ptr needs to delete it.
PortWatcher::~PortWatcher() = default;

void PortWatcher::look()
{
    QStringList now = namedPorts();
    if (now == m_lastSeen)
        return;
    m_lastSeen = std::move(now);
    emit portsChanged();
}

QStringList PortWatcher::namedPorts()
{
    QStringList seen;
    const QMap<int, QString> named = PortNames::allPortNames();
    for (auto it = named.begin(); it != named.end(); ++it)
        seen << it.value() + QLatin1Char('>') + QFileInfo(it.value()).canonicalFilePath();
    return seen;
}

bool PortWatcher::waitUntil(const std::function<bool()> &ready, const QDeadlineTimer &deadline)
{
    if (ready())
        return true;
    if (deadline.hasExpired())
        return false;
    PortWatcher watcher;
    QEventLoop loop;
    connect(&watcher, &PortWatcher::portsChanged, &loop, &QEventLoop::quit);
    QTimer again;
    again.setSingleShot(true);
    connect(&again, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!deadline.hasExpired()) {
        // A deadline that never ends reports -1 as its remaining time, which the bound below would
        // turn into a wait of 1 ms.
        const qint64 left = deadline.isForever() ? LookIntervalMs : deadline.remainingTime();
        again.start(int(qBound(qint64(1), left, qint64(LookIntervalMs))));
        loop.exec();
        if (ready())
            return true;
    }
    return false;
}
