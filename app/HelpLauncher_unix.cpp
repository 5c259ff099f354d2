// Systems without the Windows shell hand the document to the desktop.
#include "app/HelpLauncher.h"

std::unique_ptr<DocumentOpener> makeSystemDocumentOpener()
{
    return std::make_unique<DesktopDocumentOpener>();
}
