#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// A process that has a device open, as the system tells it: its program's name and its process id.
struct PortHolder
{
    QString program;
    qint64 processId = 0;

    bool operator==(const PortHolder &) const = default;
};

// The other processes that have the device at path open, each once, by process id; empty where the
// system does not tell (PortHolders_other.cpp) or does not let this account look. On Linux every
// process's open files are compared with the device (PortHolders_linux.cpp): an account sees its own
// processes, root sees all of them.
QList<PortHolder> portHolders(const QString &path);
