#include "link/line/KeepAlive.h"

void tuneKeepAlive(qintptr)
{
    // Windows keeps its own keepalive timing for sockets that turn it on; the line relies on that.
}
