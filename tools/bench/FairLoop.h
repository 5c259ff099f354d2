#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The fair loop the benches measure the program against: one write of the whole command (its CR
// included), then poll and read what has come in bulk until a read holds '>', no drain. Nothing a
// competent engineer would leave out, nothing added. Milliseconds from the first write to the last
// prompt, or -1 when the device could not be opened or a reply did not come within 5 s.
inline double fairLoopMs(const QString &device, const QList<QByteArray> &commands)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B19200);
    ::tcsetattr(fd, TCSANOW, &raw);
    ::tcflush(fd, TCIFLUSH);
    QElapsedTimer timer;
    timer.start();
    char chunk[256];
    for (const QByteArray &command : commands) {
        if (::write(fd, command.constData(), size_t(command.size())) != command.size()) {
            ::close(fd);
            return -1;
        }
        bool prompt = false;
        while (!prompt) {
            pollfd waiting{fd, POLLIN, 0};
            const ssize_t count = ::poll(&waiting, 1, 5000) > 0 ? ::read(fd, chunk, sizeof chunk) : -1;
            if (count <= 0) {
                ::close(fd);
                return -1;
            }
            prompt = std::memchr(chunk, '>', size_t(count)) != nullptr;
        }
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    ::close(fd);
    return elapsed;
}
