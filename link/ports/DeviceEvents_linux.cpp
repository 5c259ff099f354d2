// Device events on Linux: libudev's monitor.
#include "link/ports/DeviceEvents.h"

#include <QSocketNotifier>

#include <libudev.h>

// The library's context and monitor, released in the reverse order of their making.
struct DeviceEvents::Monitor
{
    ~Monitor()
    {
        delete notifier;
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    QSocketNotifier *notifier = nullptr;
};

std::unique_ptr<DeviceEvents> DeviceEvents::start()
{
    auto monitor = std::make_unique<Monitor>();
    monitor->context = udev_new();
    if (!monitor->context)
        return nullptr;
    // "udev" rather than the kernel's own events: these come after the device files and their
    // /dev/serial/by-id links exist, so a look at the ports then finds them.
    monitor->monitor = udev_monitor_new_from_netlink(monitor->context, "udev");
    if (!monitor->monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor->monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(monitor->monitor) < 0)
        return nullptr;
    const int fd = udev_monitor_get_fd(monitor->monitor);
    if (fd < 0)
        return nullptr;

    std::unique_ptr<DeviceEvents> events(new DeviceEvents);
    monitor->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(monitor->notifier, &QSocketNotifier::activated, events.get(), &DeviceEvents::readEvents);
    events->m_monitor = std::move(monitor);
    return events;
}

void DeviceEvents::readEvents()
{
    // The monitor's socket does not block: take every event waiting, then tell once. Which device it
    // was does not matter, the listeners look at all ports again.
    bool any = false;
    while (udev_device *device = udev_monitor_receive_device(m_monitor->monitor)) {
        udev_device_unref(device);
        any = true;
    }
    if (any)
        emit serialDeviceChanged();
}

DeviceEvents::~DeviceEvents() = default;
