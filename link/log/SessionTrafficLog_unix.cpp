#include "link/log/SessionTrafficLog.h"

#include <QDir>

QString SessionTrafficLog::defaultFolder()
{
    // XDG_STATE_HOME as the desktop conventions read it: an unset, empty or relative value means the default.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Conf_KORVA");
}
