#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class DeviceEvents;

// Tells when the serial ports of the machine may have changed: an adapter plugged in or pulled out,
// a port named by KORVA_COM<n> or ports.conf appearing, vanishing or pointing elsewhere. The system's
// device events, where the build has them, tell at once; a look at the devices that Com 1 to 16 name,
// once a second, catches the rest (pseudo-terminals and links raise no device event). While nothing
// changes it costs one look a second and no other work.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PortWatcher(QObject *parent = nullptr);
    ~PortWatcher() override;

    // True when the system's device events are watched (and not only the once-a-second look).
    bool hasDeviceEvents() const { return m_events != nullptr; }

    // How often the named ports are looked at.
    static constexpr int LookIntervalMs = 1000;

    // Runs the event loop until ready() holds or the deadline passes, asking again at each change of the
    // ports and at least once a second (a port given by a path of its own raises no change); false when
    // the deadline passed first.
    static bool waitUntil(const std::function<bool()> &ready, const QDeadlineTimer &deadline);

signals:
    // Something changed; listeners look at the ports again. Bursts (one adapter raises several
    // events) come out as one signal.
    void portsChanged();

private:
    void look();
    // What the named ports are now: for each Com number, its path and the device it leads to.
    static QStringList namedPorts();

    std::unique_ptr<DeviceEvents> m_events;
    QTimer m_look;
    QTimer m_settle; // gathers a burst of device events into one signal
    QStringList m_lastSeen;
};
