#include "app/gui/ProgramIcon.h"

QIcon ProgramIcon()
{
    // Rendered from resources/korva.svg; bitmaps need no image plugin at run time.
    QIcon icon;
    icon.addFile(QStringLiteral(":/korva_32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/korva_256.png"), QSize(256, 256));
    return icon;
}
