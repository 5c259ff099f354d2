// Systems without Linux's device tree: an adapter is known by its path alone, so one that comes back is
// recognised where it was and the USB details stay empty.
#include "link/ports/AdapterIdentity.h"

AdapterIdentity AdapterIdentity::of(const QString &path)
{
    AdapterIdentity identity;
    identity.path = path;
    return identity;
}

bool AdapterIdentity::tellsAdapters()
{
    return false;
}
