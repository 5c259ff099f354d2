#include "core/KorvaContext.h"

#include "core/SettingsLocation.h"
#include "core/TextIds.h"
#include "core/TextTable.h"

#include <limits>

KorvaContext::KorvaContext(MessagePresenter *presenter, QObject *parent) : QObject(parent), m_presenter(presenter)
{
}

std::optional<QString> KorvaContext::text(int id) const
{
    const int fullId = id + Settings.LanguageOffset;
    if (fullId < std::numeric_limits<qint16>::min() || fullId > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return TextTable::instance().lookup(fullId);
}

int KorvaContext::showMessage(const QString &text, MessageIcon icon, MessageButtons buttons)
{
    MessageText = text;
    MsgResult = m_presenter ? m_presenter->present(AppTitle, MessageText, icon, buttons) : MsgResultOk;
    return MsgResult;
}

int KorvaContext::showText(int id, MessageIcon icon, MessageButtons buttons)
{
    return showMessage(text(id).value_or(MessageText), icon, buttons);
}

bool KorvaContext::SaveSettings()
{
    // The folder is chosen afresh at each save, as at start-up, so the file is always written where the
    // next start-up will read it; the user's configuration folder is created on its first use.
    const QString folder = settingsFolder(AppFolder);
    if (makeSettingsFolder(folder) && writeSettingsFile(folder, Settings))
        return true;
    showText(TextId::SettingsNotSaved, MessageIcon::Error);
    return false;
}

void KorvaContext::setBusy(bool busy)
{
    const bool wasBusy = m_busy;
    m_busy = busy;
    if (wasBusy && !busy)
        emit becameIdle();
}
