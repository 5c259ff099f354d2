// On Windows a COM port cannot be looked at apart from opening it: the port layer's attempt tells all.
#include "link/ports/PortProblems.h"

bool PortProblem::examineDevice()
{
    return true;
}
