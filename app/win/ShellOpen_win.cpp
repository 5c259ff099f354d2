#ifdef _WIN32

#include "app/win/ShellOpen_win.h"

#include <shellapi.h>

#ifdef _MSC_VER
#pragma comment(lib, "shell32")
#endif

std::int32_t ShellOpenDocument(HWND owner, const char *verb, const char *document)
{
    // No parameters and no working directory: the document is looked for where the process stands.
    const HINSTANCE result = ShellExecuteA(owner, verb, document, "", nullptr, SW_SHOWNORMAL);
    // The result is a code, not a real handle: only its low 32 bits carry meaning.
    return static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(result));
}

#endif
