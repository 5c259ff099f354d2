#pragma once

#include <QString>

// The system's words for an errno value ("No such file or directory"), in the local encoding. Safe on any
// thread: std::strerror may hand every caller one shared buffer, and ports are examined on several
// threads at once.
QString systemErrorText(int errorNumber);
