#pragma once

#include <QString>

// The version of the three programs, which are built and shipped together.
inline QString programVersion()
{
    return QStringLiteral("%1.%2").arg(KORVA_VERSION_MAJOR).arg(KORVA_VERSION_MINOR);
}

// What --version prints: "korva-cli (Conf_KORVA) 4.5" and a line end.
inline QString versionText(const QString &program)
{
    return QStringLiteral("%1 (Conf_KORVA) %2\n").arg(program, programVersion());
}
