#pragma once
// The Windows calls that find the system information program: a registry value and a file test. Built
// with the Windows API and the standard library alone, so that they can be compiled and run without Qt.

#ifdef _WIN32

#include <windows.h>

#include <string>

// Where the system information program is registered, both under HKEY_LOCAL_MACHINE: first its full path,
// then the folder that holds it under the name SysInfoProgramInFolder.
constexpr const char *SysInfoPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr const char *SysInfoPathValue = "PATH";
constexpr const char *SysInfoFolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr const char *SysInfoFolderValue = "MSINFO";
constexpr const char *SysInfoProgramInFolder = "\\MSINFO32.EXE";

// How one reading of a registry value went.
enum class RegistryRead {
    Found,    // the value was read
    NotFound, // the key or the value is missing, cannot be opened, or does not fit the buffer
    Unusable, // the value exists but holds no bytes at all
};

// Reads one value under a key of the registry, key path and value name in the ANSI code page. A string
// value gives its text (ANSI code page, up to its first NUL); a 32-bit number gives its decimal digits; a
// value of any other type leaves outText as it was. NotFound empties outText.
RegistryRead GetKeyValue(HKEY root, const char *keyPath, const char *valueName, std::string &outText);

// True when path names an existing file that is neither a folder nor hidden nor a system file.
bool OrdinaryFileExists(const std::wstring &path);

#endif
