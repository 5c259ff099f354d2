#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class KorvaContext;

// The only message of the system information button; English in both languages.
inline const QString SysInfoUnavailable = QStringLiteral("System Information Is Unavailable At This Time");

// How one lookup of the system information program went. Failed is a value that was found but cannot be
// used at all; it ends the search at once.
enum class LookupResult { Found, NotFound, Failed };

// Where the platform keeps its system information program, read in two lookups that are always tried in
// this order: the program's full path, then a folder that holds it under a known file name.
class SysInfoLocator
{
public:
    virtual ~SysInfoLocator() = default;

    virtual LookupResult programPath(QString &path) = 0;
    virtual LookupResult programFolder(QString &folder) = 0;
    // The program's full name inside the folder found by the second lookup.
    virtual QString programInFolder(const QString &folder) const = 0;
    // A system information program of the desktop, asked for only when neither lookup above found
    // anything: its full path and the arguments that open its system overview. None by default.
    virtual LookupResult desktopProgram(QString &path, QStringList &arguments);
    // True for an existing ordinary file: not a folder, not hidden.
    virtual bool isOrdinaryFile(const QString &path) const;
    // Starts the program directly, without a shell, and does not wait for it.
    virtual bool startProgram(const QString &path, const QStringList &arguments = {});
};

// Outside Windows the two places are environment variables: KORVA_SYSINFO holds the program's full path;
// KORVA_SYSINFO_DIR a folder holding a program named "korva-sysinfo". A variable that is set counts as
// found even when it is empty. When neither is set, the first of the usual system information programs
// of a Linux desktop found on the PATH is used (desktopPrograms, in that order).
class EnvironmentSysInfoLocator : public SysInfoLocator
{
public:
    static constexpr const char *PathVariable = "KORVA_SYSINFO";
    static constexpr const char *FolderVariable = "KORVA_SYSINFO_DIR";
    static constexpr const char *ProgramName = "korva-sysinfo";

    struct KnownProgram
    {
        const char *name;
        QStringList arguments;
    };
    // hardinfo (any desktop, installed on purpose), the KDE information centre, the About page of the
    // GNOME settings, the hardware lister's window.
    static const QList<KnownProgram> &desktopPrograms();

    LookupResult programPath(QString &path) override;
    LookupResult programFolder(QString &folder) override;
    QString programInFolder(const QString &folder) const override;
    LookupResult desktopProgram(QString &path, QStringList &arguments) override;
};

// The locator of this platform: the registry on Windows, the environment elsewhere.
std::unique_ptr<SysInfoLocator> makeSystemSysInfoLocator();

// Starts the program named by the first lookup; failing that, the program in the folder of the second one
// when it is there; when neither lookup found anything, the desktop's program. When none serves, or the
// start fails, shows SysInfoUnavailable with no icon. A path found by the first lookup is used alone: if it
// cannot be started the second is not tried; a folder found by the second is used alone in the same way.
void StartSysInfo(KorvaContext &context, SysInfoLocator &locator);
