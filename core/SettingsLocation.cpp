#include "core/SettingsLocation.h"

#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString folderWithSeparator(const QString &folder)
{
    QString native = QDir::toNativeSeparators(folder);
    if (!native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

QString userConfigFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return QString();
    return QDir(base).filePath(QStringLiteral("Conf_KORVA"));
}

AppSettings settingsInUse(const QString &programFolder)
{
    AppSettings settings;
    return LoadSettings(settingsFolder(programFolder), settings) ? settings : AppSettings();
}

QString settingsFolder(const QString &programFolder)
{
    const QString beside = folderWithSeparator(programFolder);
    const QFileInfo folder(beside);
    // exists() rather than isFile(): whatever holds the name there is the file of this copy, and a
    // failure to use it is reported instead of silently switching places.
    if (QFileInfo::exists(beside + SettingsFileName) || (folder.isDir() && folder.isWritable()))
        return beside;
    const QString user = userConfigFolder();
    return user.isEmpty() ? beside : folderWithSeparator(user);
}

bool makeSettingsFolder(const QString &settingsFolder)
{
    return QDir().mkpath(settingsFolder);
}
