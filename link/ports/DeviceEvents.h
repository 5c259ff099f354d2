#pragma once

#include <QObject>

#include <memory>

// The system's events about serial devices (libudev's monitor on the "tty" subsystem): a device node
// added, removed or changed, announced once the system has made its /dev entries and links. Builds
// without libudev have no events; PortWatcher then relies on its once-a-second look alone.
class DeviceEvents : public QObject
{
    Q_OBJECT

public:
    // Starts listening; nothing when the build or the system offers no device events.
    static std::unique_ptr<DeviceEvents> start();
    ~DeviceEvents() override;

signals:
    void serialDeviceChanged();

private:
    DeviceEvents() = default;
    void readEvents();

    struct Monitor;
    std::unique_ptr<Monitor> m_monitor;
};
