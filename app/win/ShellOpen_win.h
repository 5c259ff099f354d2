#pragma once
// The Windows shell call that opens a document with the program registered for its kind. Built with the
// Windows API and the standard library alone, so that it can be compiled and run without Qt.

#ifdef _WIN32

#include <windows.h>

#include <cstdint>

// Hands document (a name in the ANSI code page, resolved against the current working directory) to the
// shell with verb ("open"), owned by the window owner, which may be null. Returns the shell's result as a
// signed 32-bit number: above 32 when the shell accepted the request, else its error code (2 file not
// found, 3 path not found, 31 no program associated with that kind of document...).
std::int32_t ShellOpenDocument(HWND owner, const char *verb, const char *document);

#endif
