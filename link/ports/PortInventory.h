#pragma once

#include "link/ports/AdapterIdentity.h"
#include "link/ports/PortProblems.h"

#include <QList>

// The serial ports present on this machine now: every port the system lists, and every port that a
// Com number names (KORVA_COM<n>, ports.conf, the fixed table) whose device exists. Each with the
// adapter behind it and whether the program could open it, and why not.
struct PortEntry
{
    AdapterIdentity identity;
    PortProblem problem; // problem.number is the Com n that names the port, 0 when none does

    bool canOpen() const { return problem.kind == PortProblem::Kind::None; }
};

namespace PortInventory {

// The ports present, those with a Com number first in its order, then the others by path. A port
// that a Com number and the system both name is listed once, under the Com number's path. Each port
// is tried the way the program opens it.
QList<PortEntry> present();

// The same ports, but none is opened: only whether each is there is looked at, so that a port another
// thread of this program works on is never disturbed. Each entry's problem is None.
QList<PortEntry> listed();

} // namespace PortInventory
