// Runs the program's Windows pieces against the Windows API itself: under Wine from scripts/check-windows,
// which first puts the registry values below in place and links the serial port COM12 to a device.
// Prints one line per case, PASS, FAIL or SKIP with its reason; exits with 1 when any case failed.

#include "app/win/ShellOpen_win.h"
#include "app/win/SysInfoLookup_win.h"
#include "link/win/ComPortName_win.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void Report(bool passed, const std::string &name, const std::string &detail)
{
    std::printf("%s  %s%s%s\n", passed ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    if (!passed)
        ++failures;
}

void Skip(const std::string &name, const std::string &reason)
{
    std::printf("SKIP  %s: %s\n", name.c_str(), reason.c_str());
}

// The text as it can be printed: bytes outside ASCII are written as \xNN.
std::string Printable(const std::string &text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

const char *ReadName(RegistryRead read)
{
    switch (read) {
    case RegistryRead::Found: return "found";
    case RegistryRead::NotFound: return "not found";
    case RegistryRead::Unusable: return "unusable";
    }
    return "?";
}

// The key under which scripts/check-windows stores the values of each kind.
constexpr const char *CheckKey = "SOFTWARE\\Conf_KORVA check";
// What every reading starts from, to tell a text left as it was from one that was emptied.
constexpr const char *TextBefore = "(before)";

void CheckRegistry()
{
    struct Case
    {
        const char *name;
        const char *keyPath;
        const char *valueName;
        RegistryRead expected;
        std::string expectedText;
    };
    const Case cases[] = {
        {"string value", CheckKey, "Text", RegistryRead::Found, "C:\\Program Files\\Common Files\\msinfo32.exe"},
        {"string value in the ANSI code page", CheckKey, "Accented", RegistryRead::Found, "C:\\Perch\xE9"},
        {"empty string value", CheckKey, "EmptyText", RegistryRead::Found, ""},
        {"32-bit number", CheckKey, "Number", RegistryRead::Found, "305419896"},
        {"32-bit number with its top bit set", CheckKey, "Largest", RegistryRead::Found, "4294967295"},
        {"value of another type leaves the text", CheckKey, "Binary", RegistryRead::Found, TextBefore},
        {"value of size 0", CheckKey, "Empty", RegistryRead::Unusable, TextBefore},
        {"value longer than the buffer", CheckKey, "TooLong", RegistryRead::NotFound, ""},
        {"missing value", CheckKey, "Absent", RegistryRead::NotFound, ""},
        {"missing key", "SOFTWARE\\Conf_KORVA check\\Absent", "Text", RegistryRead::NotFound, ""},
        {"program path (first lookup)", SysInfoPathKey, SysInfoPathValue, RegistryRead::Found,
         "C:\\windows\\system32\\msinfo32.exe"},
        {"program folder (second lookup)", SysInfoFolderKey, SysInfoFolderValue, RegistryRead::Found,
         "C:\\windows\\system32"},
    };
    for (const Case &c : cases) {
        std::string text = TextBefore;
        const RegistryRead read = GetKeyValue(HKEY_LOCAL_MACHINE, c.keyPath, c.valueName, text);
        const bool passed = read == c.expected && text == c.expectedText;
        std::string detail = std::string(ReadName(read)) + ", \"" + Printable(text) + "\"";
        if (!passed)
            detail += std::string(" (expected ") + ReadName(c.expected) + ", \"" + Printable(c.expectedText) + "\")";
        Report(passed, std::string("registry: ") + c.name, detail);
    }
}

std::wstring TempFolder(const wchar_t *name)
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool MakeFile(const std::wstring &path, DWORD attributes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

void CheckOrdinaryFile()
{
    const std::wstring folder = TempFolder(L"korva-files");
    struct Case
    {
        const char *name;
        std::wstring path;
        DWORD makeWith; // attributes the file is made with; 0 for nothing made
        bool expected;
    };
    const Case cases[] = {
        {"ordinary file", folder + L"\\ordinary.exe", FILE_ATTRIBUTE_NORMAL, true},
        {"hidden file", folder + L"\\hidden.exe", FILE_ATTRIBUTE_HIDDEN, false},
        {"system file", folder + L"\\system.exe", FILE_ATTRIBUTE_SYSTEM, false},
        {"folder", folder, 0, false},
        {"missing file", folder + L"\\missing.exe", 0, false},
        {"empty path", L"", 0, false},
    };
    for (const Case &c : cases) {
        const std::string name = std::string("ordinary file test: ") + c.name;
        if (c.makeWith != 0) {
            if (!MakeFile(c.path, c.makeWith)) {
                Report(false, name, "the file could not be made");
                continue;
            }
            const DWORD kept = GetFileAttributesW(c.path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            if (kept != (c.makeWith & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
                Skip(name, "this file system does not keep the attribute");
                continue;
            }
        }
        const bool found = OrdinaryFileExists(c.path);
        Report(found == c.expected, name, found ? "counts as a program file" : "does not count");
    }

    // The second lookup's program, as Wine installs it: the folder read above joined with the known name.
    std::string folderText;
    GetKeyValue(HKEY_LOCAL_MACHINE, SysInfoFolderKey, SysInfoFolderValue, folderText);
    const std::string program = folderText + SysInfoProgramInFolder;
    const bool found = OrdinaryFileExists(std::wstring(program.begin(), program.end()));
    Report(found, "ordinary file test: " + program + " from the second lookup", found ? "found" : "not found");
}

void CheckShell()
{
    // The documents are looked for in the current working directory: an empty one of our own.
    const std::wstring folder = TempFolder(L"korva-shell");
    SetCurrentDirectoryW(folder.c_str());
    MakeFile(folder + L"\\manual.korvadoc", FILE_ATTRIBUTE_NORMAL);

    struct Case
    {
        const char *name;
        const char *document;
        int expected;     // the code the help window explains
        int alsoAccepted; // a second code with the same meaning, or 0
    };
    const Case cases[] = {
        {"missing Italian manual", "KORVA.PDF", 2, 0},
        {"missing English manual", "UK_KORVA.PDF", 2, 0},
        // Windows answers 3, path not found; Wine answers 2. Both say the document is not there.
        {"manual in a missing folder", "no such folder\\KORVA.PDF", 3, 2},
        {"document with no program for its kind", "manual.korvadoc", 31, 0},
    };
    for (const Case &c : cases) {
        const int code = ShellOpenDocument(nullptr, "open", c.document);
        const bool passed = code == c.expected || (c.alsoAccepted != 0 && code == c.alsoAccepted);
        Report(passed, std::string("shell: ") + c.name + " (" + c.document + ")",
               "code " + std::to_string(code) + (passed ? "" : ", expected " + std::to_string(c.expected)));
    }
}

void CheckPortNames()
{
    struct NameCase
    {
        int number;
        const char *expected;
    };
    const NameCase names[] = {{1, "COM1"}, {12, "COM12"}, {256, "COM256"}, {0, ""}, {-1, ""}};
    for (const NameCase &c : names) {
        const std::string name = ComPortName(c.number);
        Report(name == c.expected, "port name of Com " + std::to_string(c.number), "\"" + name + "\"");
    }

    // The name must be one the system opens the port by: COM12 is linked to a device, COM240 to nothing.
    struct OpenCase
    {
        int number;
        bool opens;
    };
    const OpenCase opens[] = {{12, true}, {240, false}};
    for (const OpenCase &c : opens) {
        const std::string device = "\\\\.\\" + ComPortName(c.number);
        const HANDLE port =
            CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD error = GetLastError();
        const bool opened = port != INVALID_HANDLE_VALUE;
        if (opened)
            CloseHandle(port);
        Report(opened == c.opens, "port " + device + (c.opens ? " opens" : " is absent"),
               opened ? "opened" : "error " + std::to_string(error));
    }
}

} // namespace

int main()
{
    CheckRegistry();
    CheckOrdinaryFile();
    CheckShell();
    CheckPortNames();
    std::printf("%s: %d failed\n", failures == 0 ? "All passed" : "FAILED", failures);
    return failures == 0 ? 0 : 1;
}
