#pragma once

// The fair loop's own steps in plain POSIX, without Qt, so that the loop can also run as a whole
// process of its own that starts as a small program does (tools/bench/plain/fair_loop.cpp).

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

// Opens the device raw at 19200 baud with nothing waiting in its input; -1 when it cannot be opened.
inline int openRawLine(const char *device)
{
    const int fd = ::open(device, O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B19200);
    ::tcsetattr(fd, TCSANOW, &raw);
    ::tcflush(fd, TCIFLUSH);
    return fd;
}

// Each command (its CR included) in one write, then poll and read in bulk until a read holds '>', no
// drain. False when a write fails or a reply does not come within 5 s.
inline bool exchangeAll(int fd, const std::vector<std::string> &commands)
{
    char chunk[256];
    for (const std::string &command : commands) {
        if (::write(fd, command.data(), command.size()) != ssize_t(command.size()))
            return false;
        bool prompt = false;
        while (!prompt) {
            pollfd waiting{fd, POLLIN, 0};
            const ssize_t count = ::poll(&waiting, 1, 5000) > 0 ? ::read(fd, chunk, sizeof chunk) : -1;
            if (count <= 0)
                return false;
            prompt = std::memchr(chunk, '>', size_t(count)) != nullptr;
        }
    }
    return true;
}
