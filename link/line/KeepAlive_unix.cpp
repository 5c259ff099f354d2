#include "link/line/KeepAlive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

void tuneKeepAlive(qintptr socket)
{
    if (socket < 0)
        return;
    // Probes after 10 s of silence, every 5 s, and the connection given up after 3 unanswered.
    const int idleSeconds = 10;
    const int intervalSeconds = 5;
    const int probes = 3;
    const int fd = int(socket);
#ifdef TCP_KEEPIDLE
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
#endif
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}
