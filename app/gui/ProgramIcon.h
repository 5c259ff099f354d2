#pragma once

#include <QIcon>

// The program's own icon, drawn for the small sizes of title bars and the large ones of launchers.
QIcon ProgramIcon();
