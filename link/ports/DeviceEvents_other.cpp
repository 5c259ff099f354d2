// Systems (or builds) without libudev have no device events: the port list relies on its once-a-second look.
#include "link/ports/DeviceEvents.h"

struct DeviceEvents::Monitor
{
};

std::unique_ptr<DeviceEvents> DeviceEvents::start()
{
    return nullptr;
}

void DeviceEvents::readEvents()
{
}

DeviceEvents::~DeviceEvents() = default;
