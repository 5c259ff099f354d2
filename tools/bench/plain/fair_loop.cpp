// The fair loop as a whole process, to stand next to korva-cli's whole process: a plain program
// without Qt that opens each device, sends each command with its CR and reads each reply up to '>'
// (tools/bench/RawLine.h), all devices in one poll loop, then exits. Exit status 0 when every reply came.
// Usage: fair_loop DEVICE[,DEVICE...] COMMAND...
#include "tools/bench/RawLine.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fair_loop DEVICE[,DEVICE...] COMMAND...\n");
        return 2;
    }
    std::vector<std::string> commands;
    for (int i = 2; i < argc; ++i)
        commands.push_back(std::string(argv[i]) + '\r');
    std::vector<int> fds;
    const std::string devices = argv[1];
    for (size_t start = 0; start <= devices.size();) {
        const size_t end = std::min(devices.find(',', start), devices.size());
        const std::string device = devices.substr(start, end - start);
        start = end + 1;
        const int fd = openRawLine(device.c_str());
        if (fd < 0) {
            std::perror(device.c_str());
            return 1;
        }
        fds.push_back(fd);
    }
    const bool answered = exchangeAllOnEach(fds, commands);
    for (const int fd : fds)
        ::close(fd);
    return answered ? 0 : 1;
}
