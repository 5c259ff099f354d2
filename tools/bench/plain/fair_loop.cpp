// The fair loop as a whole process, to stand next to korva-cli's whole process: a plain program
// without Qt that opens the device, sends each command with its CR and reads each reply up to '>'
// (tools/bench/RawLine.h), then exits. Exit status 0 when every reply came.
// Usage: fair_loop DEVICE COMMAND...
#include "tools/bench/RawLine.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fair_loop DEVICE COMMAND...\n");
        return 2;
    }
    std::vector<std::string> commands;
    for (int i = 2; i < argc; ++i)
        commands.push_back(std::string(argv[i]) + '\r');
    const int fd = openRawLine(argv[1]);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const bool answered = exchangeAll(fd, commands);
    ::close(fd);
    return answered ? 0 : 1;
}
