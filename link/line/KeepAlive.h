#pragma once

#include <QtGlobal>

// Makes the system notice a dead peer of an idle connection within half a minute rather than after its
// default of two hours: a device server that lost power sends nothing, and a waiting line must learn of
// it. Best effort; the socket already has keepalive turned on.
void tuneKeepAlive(qintptr socket);
