// The Windows shell hands the document to the program registered for its kind. Built on Windows only.
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "app/HelpLauncher.h"

#include <windows.h>
#include <shellapi.h>

#ifdef _MSC_VER
#pragma comment(lib, "shell32")
#endif

namespace {

class ShellDocumentOpener : public DocumentOpener
{
public:
    qint32 open(const QString &document, const QString &verb, WId owner) override
    {
        // The shell takes its texts in the ANSI code page; the name is resolved against the current
        // working directory because no directory is passed.
        const QByteArray file = document.toLocal8Bit();
        const QByteArray action = verb.toLocal8Bit();
        const HINSTANCE result = ShellExecuteA(reinterpret_cast<HWND>(owner), action.constData(), file.constData(),
                                               "", nullptr, SW_SHOWNORMAL);
        // The result is a code, not a real handle: above 32 for success, an error code otherwise.
        return static_cast<qint32>(reinterpret_cast<INT_PTR>(result));
    }
};

} // namespace

std::unique_ptr<DocumentOpener> MakeSystemDocumentOpener()
{
    return std::make_unique<ShellDocumentOpener>();
}

#endif
