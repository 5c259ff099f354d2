#include "core/SettingsLocation.h"

#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString FolderWithSeparator(const QString &folder)
{
    QString native = QDir::toNativeSeparators(folder);
    if (!native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

QString UserConfigFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return QString();
    return QDir(base).filePath(QStringLiteral("Conf_KORVA"));
}

AppSettings SettingsInUse(const QString &programFolder)
{
    AppSettings settings;
    return LoadSettings(SettingsFolder(programFolder), settings) ? settings : AppSettings();
}

QString SettingsFolder(const QString &programFolder)
{
    const QString beside = FolderWithSeparator(programFolder);
    const QFileInfo folder(beside);
    // exists() rather than isFile(): whatever holds the name there is the file of this copy, and a
    // failure to use it is reported instead of silently switching places.
    if (QFileInfo::exists(beside + SettingsFileName) || (folder.isDir() && folder.isWritable()))
        return beside;
    const QString user = UserConfigFolder();
    return user.isEmpty() ? beside : FolderWithSeparator(user);
}

bool MakeSettingsFolder(const QString &settingsFolder)
{
    return QDir().mkpath(settingsFolder);
}
