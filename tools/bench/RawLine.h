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

// Each device gets the same commands, each command (its CR included) in one write as soon as that device's
// reply before it ended, all devices in one poll loop that reads in bulk until a read holds '>', no drain.
// False when a write fails or no reply moves on within 5 s.
inline bool exchangeAllOnEach(const std::vector<int> &fds, const std::vector<std::string> &commands)
{
    if (commands.empty())
        return true;
    const auto send = [&](int fd, size_t index) {
        const std::string &command = commands[index];
        return ::write(fd, command.data(), command.size()) == ssize_t(command.size());
    };
    std::vector<pollfd> waiting;
    std::vector<size_t> awaited(fds.size(), 0); // the command each device is answering
    for (const int fd : fds) {
        if (!send(fd, 0))
            return false;
        waiting.push_back({fd, POLLIN, 0});
    }
    size_t finished = 0;
    char chunk[256];
    while (finished < fds.size()) {
        if (::poll(waiting.data(), waiting.size(), 5000) <= 0)
            return false;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].revents == 0)
                continue;
            const ssize_t count = ::read(waiting[i].fd, chunk, sizeof chunk);
            if (count <= 0)
                return false;
            if (std::memchr(chunk, '>', size_t(count)) == nullptr)
                continue;
            if (++awaited[i] < commands.size()) {
                if (!send(waiting[i].fd, awaited[i]))
                    return false;
            } else {
                waiting[i].fd = -1; // done: poll passes over a negative descriptor
                ++finished;
            }
        }
    }
    return true;
}

inline bool exchangeAll(int fd, const std::vector<std::string> &commands)
{
    return exchangeAllOnEach({fd}, commands);
}
