#ifdef _WIN32

#include "app/win/SysInfoLookup_win.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef _MSC_VER
#pragma comment(lib, "advapi32")
#endif

RegistryRead GetKeyValue(HKEY root, const char *keyPath, const char *valueName, std::string &outText)
{
    HKEY key = nullptr;
    // Read access is all that is needed; asking for more makes the lookup fail for every user who may not
    // change the machine's settings.
    if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        outText.clear();
        return RegistryRead::NotFound;
    }

    // The values looked up are paths; one that does not fit is not one of them.
    std::array<BYTE, 1024> buffer{};
    DWORD size = DWORD(buffer.size());
    DWORD type = REG_NONE;
    const LONG read = RegQueryValueExA(key, valueName, nullptr, &type, buffer.data(), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) {
        outText.clear();
        return RegistryRead::NotFound;
    }
    if (size == 0)
        return RegistryRead::Unusable;

    if (type == REG_SZ) {
        // A stored string need not end with a NUL: only the bytes the registry gave are read, up to the
        // first NUL if there is one.
        const char *text = reinterpret_cast<const char *>(buffer.data());
        outText.assign(text, std::find(text, text + size, '\0'));
    } else if (type == REG_DWORD) {
        // The buffer started zeroed, so a number stored in fewer than four bytes reads as its low bytes.
        DWORD number = 0;
        std::memcpy(&number, buffer.data(), sizeof number);
        outText = std::to_string(number);
    }
    return RegistryRead::Found;
}

bool OrdinaryFileExists(const std::wstring &path)
{
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

#endif
