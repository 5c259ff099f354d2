#pragma once

#include "tools/bench/RawLine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

// The fair loop the benches measure the program against: one write of the whole command (its CR
// included), then poll and read what has come in bulk until a read holds '>', no drain. Nothing a
// competent engineer would leave out, nothing added. Milliseconds from the first write to the last
// prompt, or -1 when the device could not be opened or a reply did not come within 5 s.
inline double fairLoopMs(const QString &device, const QList<QByteArray> &commands)
{
    const int fd = openRawLine(device.toLocal8Bit().constData());
    if (fd < 0)
        return -1;
    std::vector<std::string> sent;
    for (const QByteArray &command : commands)
        sent.push_back(command.toStdString());
    QElapsedTimer timer;
    timer.start();
    const bool answered = exchangeAll(fd, sent);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    ::close(fd);
    return answered ? elapsed : -1;
}
