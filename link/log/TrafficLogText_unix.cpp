/*
 * Encodes log text as UTF-8, leaving each LF as it is.
 */
#include "link/log/TrafficLogText.h"

QByteArray textFileBytes(const QString &text)
{
    return text.toUtf8();
}
