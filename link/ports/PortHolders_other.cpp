// Systems that do not list a process's open files to others: nobody is named.
#include "link/ports/PortHolders.h"

QList<PortHolder> portHolders(const QString &)
{
    return {};
}
