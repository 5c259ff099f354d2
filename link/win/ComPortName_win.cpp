#ifdef _WIN32

#include "link/win/ComPortName_win.h"

std::string ComPortName(int portNumber)
{
    // Windows numbers its COM ports from 1; a lower number names no port.
    if (portNumber < 1)
        return {};
    return "COM" + std::to_string(portNumber);
}

#endif
