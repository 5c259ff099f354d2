#include "core/FileAccess.h"

#include <QDir>
#include <QFile>

#include <io.h>
#include <windows.h>

namespace FileAccess {

bool openForAppend(QFile &file, QString *error)
{
    // The system has no way to open without following a link; the look just before the open is the
    // guard, and creating links takes a right that ordinary users lack there.
    QString refusal = linkRefusal(file.fileName());
    if (refusal.isEmpty())
        refusal = notAFile(file.fileName());
    if (refusal.isEmpty() && !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        refusal = file.errorString();
    if (refusal.isEmpty())
        return true;
    if (error)
        *error = refusal;
    return false;
}

bool syncToDisk(QFile &file, QString *error)
{
    // Qt's handle of a file is the C runtime's descriptor; the system's own handle stands behind it.
    const auto handle = HANDLE(_get_osfhandle(file.handle()));
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle))
        return true;
    if (error)
        *error = QStringLiteral("the disk did not take the data (error %1)").arg(GetLastError());
    return false;
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // Moving over an existing name replaces the entry itself, a link included.
    const QString source = QDir::toNativeSeparators(from);
    const QString target = QDir::toNativeSeparators(to);
    if (::MoveFileExW(reinterpret_cast<const wchar_t *>(source.utf16()),
                      reinterpret_cast<const wchar_t *>(target.utf16()),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = QStringLiteral("the system refused to replace the file (error %1)").arg(::GetLastError());
    return false;
}

} // namespace FileAccess
