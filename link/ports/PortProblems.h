#pragma once

#include "link/ports/PortHolders.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class KorvaContext;

// Why a COM port cannot be opened, found out by trying it the way the program would, so that the
// technician reads something to act on: which group to join, which port another program holds.
struct PortProblem
{
    enum class Kind {
        None,          // the port opens
        Missing,       // nothing at its path (adapter unplugged)
        NotSerial,     // the path is not a serial device
        Permission,    // the account may not open it; joining the owning group helps
        OwnerOnly,     // the account may not open it; only its owner may
        Held,          // another program uses it
        NotResponding, // the device is there but does not answer (no hardware behind it)
        Other,         // anything else, with the system's words
    };

    qint16 number = 0; // Com n; 0 for a port given by its path alone
    QString path;      // the device the port names
    Kind kind = Kind::None;
    QString group;             // the group that owns the device (Permission, OwnerOnly)
    QString owner;             // the user that owns the device (OwnerOnly)
    QString account;           // the account the program runs as (Permission, OwnerOnly)
    QString systemText;        // what the system said (NotResponding, Other)
    QList<PortHolder> holders; // the other processes that have it open, where the system tells (Held)

    // Tries Com n now: the first reason it cannot be opened, or Kind::None.
    static PortProblem diagnose(qint16 number);
    // The same for a device given by its path.
    static PortProblem diagnosePath(const QString &path);
    // The ports among first to last that exist but cannot be opened, each with its reason.
    static QList<PortProblem> diagnoseExisting(qint16 first, qint16 last);

    // One line in the user's language: "Com3 (/dev/ttyUSB2): ..."; a port given by its path is named
    // by that path.
    QString describe(const KorvaContext &context) const;
    // The message for a port list that came out empty: why each port present cannot be opened, or
    // that no port is present at all.
    static QString explainEmptyList(const KorvaContext &context, const QList<PortProblem> &problems);

private:
    // Tries the port at path and fills in what keeps it from opening.
    void examine();
    // For a held port, which other processes have it open.
    void findHolders();
    // The system's own look at the device, before the port layer tries it (PortProblems_unix.cpp,
    // PortProblems_win.cpp): false, with the kind and its details filled in, when it found a problem.
    bool examineDevice();
};
