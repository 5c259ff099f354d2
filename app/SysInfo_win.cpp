// The system information program of Windows, found through two registry values.
#include "app/SysInfo.h"
#include "app/win/SysInfoLookup_win.h"

#include <string>

namespace {

LookupResult ReadKeyValue(const char *keyPath, const char *valueName, QString &outText)
{
    std::string text;
    const RegistryRead read = GetKeyValue(HKEY_LOCAL_MACHINE, keyPath, valueName, text);
    // Registry texts read this way are in the ANSI code page of the machine, as its paths are.
    outText = QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
    switch (read) {
    case RegistryRead::Found: return LookupResult::Found;
    case RegistryRead::Unusable: return LookupResult::Failed;
    case RegistryRead::NotFound: break;
    }
    return LookupResult::NotFound;
}

class RegistrySysInfoLocator : public SysInfoLocator
{
public:
    LookupResult programPath(QString &path) override { return ReadKeyValue(SysInfoPathKey, SysInfoPathValue, path); }

    LookupResult programFolder(QString &folder) override
    {
        return ReadKeyValue(SysInfoFolderKey, SysInfoFolderValue, folder);
    }

    QString programInFolder(const QString &folder) const override
    {
        // An empty value names no folder; joining it would point at the root of the current drive instead.
        if (folder.isEmpty())
            return {};
        return folder + QString::fromLatin1(SysInfoProgramInFolder);
    }

    bool isOrdinaryFile(const QString &path) const override { return OrdinaryFileExists(path.toStdWString()); }
};

} // namespace

std::unique_ptr<SysInfoLocator> makeSystemSysInfoLocator()
{
    return std::make_unique<RegistrySysInfoLocator>();
}
