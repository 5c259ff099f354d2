/*
 * Builds the default folder from GenericDataLocation, which carries no application name itself.
 */
#include "link/log/SessionTrafficLog.h"

#include <QStandardPaths>

QString SessionTrafficLog::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Conf_KORVA");
}
