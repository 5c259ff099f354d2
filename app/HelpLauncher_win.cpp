// The Windows shell hands the document to the program registered for its kind.
#include "app/HelpLauncher.h"
#include "app/win/ShellOpen_win.h"

namespace {

class ShellDocumentOpener : public DocumentOpener
{
public:
    qint32 open(const QString &document, const QString &verb, WId owner) override
    {
        // The shell takes its texts in the ANSI code page.
        const QByteArray file = document.toLocal8Bit();
        const QByteArray action = verb.toLocal8Bit();
        return ShellOpenDocument(reinterpret_cast<HWND>(owner), action.constData(), file.constData());
    }
};

} // namespace

std::unique_ptr<DocumentOpener> makeSystemDocumentOpener()
{
    return std::make_unique<ShellDocumentOpener>();
}
