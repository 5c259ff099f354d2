#pragma once
// The Windows name of a serial port, built from the standard library alone so that it can be compiled
// and checked without Qt.

#ifdef _WIN32

#include <string>

// The system name of Com n: "COMn" for n from 1 up; "" for numbers that name no port.
std::string ComPortName(int portNumber);

#endif
