#pragma once

#include <QString>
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

    virtual LookupResult ProgramPath(QString &path) = 0;
    virtual LookupResult ProgramFolder(QString &folder) = 0;
    // The program's full name inside the folder found by the second lookup.
    virtual QString ProgramInFolder(const QString &folder) const = 0;
    // True for an existing ordinary file: not a folder, not hidden.
    virtual bool IsOrdinaryFile(const QString &path) const;
    // Starts the program directly, without a shell, and does not wait for it.
    virtual bool StartProgram(const QString &path);
};

// Outside Windows the two places are environment variables: KORVA_SYSINFO holds the program's full path;
// KORVA_SYSINFO_DIR a folder holding a program named "korva-sysinfo". A variable that is set counts as
// found even when it is empty.
class EnvironmentSysInfoLocator : public SysInfoLocator
{
public:
    static constexpr const char *PathVariable = "KORVA_SYSINFO";
    static constexpr const char *FolderVariable = "KORVA_SYSINFO_DIR";
    static constexpr const char *ProgramName = "korva-sysinfo";

    LookupResult ProgramPath(QString &path) override;
    LookupResult ProgramFolder(QString &folder) override;
    QString ProgramInFolder(const QString &folder) const override;
};

// The locator of this platform: the registry on Windows, the environment elsewhere.
std::unique_ptr<SysInfoLocator> MakeSystemSysInfoLocator();

// Starts the program named by the first lookup; failing that, the program in the folder of the second one
// when it is there. When neither serves, or the start fails, shows SysInfoUnavailable with no icon. A path
// found by the first lookup is used alone: if it cannot be started the second is not tried.
void StartSysInfo(KorvaContext &context, SysInfoLocator &locator);
