// The system information program of Windows, found through two registry values. Built on Windows only.
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "app/SysInfo.h"

#include <windows.h>

#include <cstring>

#ifdef _MSC_VER
#pragma comment(lib, "advapi32")
#endif

namespace {

// Reads one value under a key into text. A string value gives its text, a 32-bit number its decimal
// digits; any other type leaves the text as it was. A value of no bytes at all cannot be used.
LookupResult GetKeyValue(HKEY root, const char *keyPath, const char *valueName, QString &outText)
{
    HKEY key = nullptr;
    // Read access is all that is needed; asking for more makes the lookup fail for every user who may
    // not change the machine's settings.
    if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        outText.clear();
        return LookupResult::NotFound;
    }

    constexpr DWORD BufferSize = 1024;
    BYTE buffer[BufferSize] = {};
    DWORD size = BufferSize;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(key, valueName, nullptr, &type, buffer, &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) {
        outText.clear();
        return LookupResult::NotFound;
    }
    if (size == 0)
        return LookupResult::Failed;

    DWORD length = size;
    if (buffer[length - 1] == 0)
        --length;
    if (type == REG_SZ) {
        // Registry texts read this way are in the ANSI code page of the machine, as its paths are.
        outText = QString::fromLocal8Bit(reinterpret_cast<const char *>(buffer), qsizetype(length));
    } else if (type == REG_DWORD) {
        DWORD number = 0;
        std::memcpy(&number, buffer, sizeof number); // the buffer started zeroed, so short values read as 0
        outText = QString::number(number);
    }
    return LookupResult::Found;
}

class RegistrySysInfoLocator : public SysInfoLocator
{
public:
    LookupResult ProgramPath(QString &path) override
    {
        return GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path);
    }

    LookupResult ProgramFolder(QString &folder) override
    {
        return GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", folder);
    }

    QString ProgramInFolder(const QString &folder) const override
    {
        return folder + QStringLiteral("\\MSINFO32.EXE");
    }

    bool IsOrdinaryFile(const QString &path) const override
    {
        const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(path.utf16()));
        if (path.isEmpty() || attributes == INVALID_FILE_ATTRIBUTES)
            return false;
        return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
    }
};

} // namespace

std::unique_ptr<SysInfoLocator> MakeSystemSysInfoLocator()
{
    return std::make_unique<RegistrySysInfoLocator>();
}

#endif
