/*
 * Finds a system information program and starts it, or tells the user that none is available.
 * StartSysInfo drives the search through a SysInfoLocator: first a full path, then a folder with a
 * known program name, then a program of the desktop. It moves on only when a lookup answers
 * NotFound. The base class supplies defaults for the file check, the start and an empty desktop
 * lookup, and EnvironmentSysInfoLocator reads environment variables and searches the PATH.
 */
#include "app/SysInfo.h"

#include "core/KorvaContext.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

bool SysInfoLocator::isOrdinaryFile(const QString &path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    return file.isFile() && !file.isHidden();
}

LookupResult SysInfoLocator::desktopProgram(QString &path, QStringList &arguments)
{
    path.clear();
    arguments.clear();
    return LookupResult::NotFound;
}

bool SysInfoLocator::startProgram(const QString &path, const QStringList &arguments)
{
    // The path is started as it stands: no shell parses it, so it runs exactly the file it names.
    return QProcess::startDetached(path, arguments);
}

const QList<EnvironmentSysInfoLocator::KnownProgram> &EnvironmentSysInfoLocator::desktopPrograms()
{
    static const QList<KnownProgram> programs{
        {"hardinfo", {}},
        {"kinfocenter", {}},
        {"gnome-control-center", {QStringLiteral("info-overview")}},
        {"lshw-gtk", {}},
    };
    return programs;
}

LookupResult EnvironmentSysInfoLocator::desktopProgram(QString &path, QStringList &arguments)
{
    // The first program found wins, so the order of the list is the order of preference. When none
    // is found, path is left empty by the last search.
    for (const KnownProgram &program : desktopPrograms()) {
        path = QStandardPaths::findExecutable(QString::fromLatin1(program.name));
        if (!path.isEmpty()) {
            arguments = program.arguments;
            return LookupResult::Found;
        }
    }
    arguments.clear();
    return LookupResult::NotFound;
}

LookupResult EnvironmentSysInfoLocator::programPath(QString &path)
{
    path.clear();
    // Being set is tested apart from the value, because an empty variable must still answer Found
    // and so keep StartSysInfo from trying the later places.
    if (!qEnvironmentVariableIsSet(PathVariable))
        return LookupResult::NotFound;
    path = qEnvironmentVariable(PathVariable);
    return LookupResult::Found;
}

LookupResult EnvironmentSysInfoLocator::programFolder(QString &folder)
{
    folder.clear();
    if (!qEnvironmentVariableIsSet(FolderVariable))
        return LookupResult::NotFound;
    folder = qEnvironmentVariable(FolderVariable);
    return LookupResult::Found;
}

QString EnvironmentSysInfoLocator::programInFolder(const QString &folder) const
{
    // An empty value names no folder; joining it would point at the file system's root instead.
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QString::fromLatin1(ProgramName));
}

void StartSysInfo(KorvaContext &context, SysInfoLocator &locator)
{
    // The search is a lambda so that each way of failing returns false to the single message
    // below.
    const auto started = [&]() -> bool {
        QString path;
        switch (locator.programPath(path)) {
        // An empty path ends the search as a failure here; it does not fall back to the folder.
        case LookupResult::Found: return !path.isEmpty() && locator.startProgram(path);
        case LookupResult::Failed: return false;
        case LookupResult::NotFound: break;
        }
        QString folder;
        switch (locator.programFolder(folder)) {
        case LookupResult::Found: {
            const QString program = locator.programInFolder(folder);
            // An empty folder gives an empty program name, which isOrdinaryFile refuses, so
            // nothing is started.
            return locator.isOrdinaryFile(program) && locator.startProgram(program);
        }
        case LookupResult::Failed: return false;
        case LookupResult::NotFound: break;
        }
        QString desktopProgram;
        QStringList arguments;
        return locator.desktopProgram(desktopProgram, arguments) == LookupResult::Found
               && locator.startProgram(desktopProgram, arguments);
    };
    if (!started())
        context.showMessage(SysInfoUnavailable, MessageIcon::None);
}
