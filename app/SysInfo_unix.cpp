// Systems without a registry find the system information program through the environment.
#include "app/SysInfo.h"

std::unique_ptr<SysInfoLocator> makeSystemSysInfoLocator()
{
    return std::make_unique<EnvironmentSysInfoLocator>();
}
