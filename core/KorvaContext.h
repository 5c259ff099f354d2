#pragma once

#include "core/Messages.h"
#include "core/Settings.h"

#include <QObject>
#include <QString>
#include <optional>

// The state that the whole program shares for one run: the settings, the program folder, whether the
// port is ready, whether a window runs a sequence of device exchanges, and the message-box scratch.
class KorvaContext : public QObject
{
    Q_OBJECT

public:
    explicit KorvaContext(MessagePresenter *presenter, QObject *parent = nullptr);

    AppSettings Settings;
    QString AppFolder; // ends with the native separator
    bool PortReady = false;
    QString MessageText;
    int MsgResult = 0;

    qint16 LanguageOffset() const { return Settings.LanguageOffset; }
    void setLanguageOffset(qint16 offset) { Settings.LanguageOffset = offset; }

    // Text N of the table in the current language (entry N + LanguageOffset, a 16-bit sum).
    std::optional<QString> text(int id) const;
    // Same, falling back to an empty text; for list entries and other texts that are never missing.
    QString textOrEmpty(int id) const { return text(id).value_or(QString()); }

    // Shows MessageText after setting it to the given text; the box's answer goes to MsgResult.
    int showMessage(const QString &text, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok);
    // Shows text N of the table; when the table lacks it the box shows what MessageText held before.
    int showText(int id, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok);

    // Rewrites the settings file (beside the program, or in the user's configuration folder: see
    // settingsFolder); on failure shows message 104 and returns false.
    bool SaveSettings();

    // True while a window runs a sequence of device exchanges (set by SequenceGuard). Closing windows
    // waits for it.
    bool Busy() const { return m_busy; }
    void setBusy(bool busy);

    MessagePresenter *presenter() const { return m_presenter; }
    void setPresenter(MessagePresenter *presenter) { m_presenter = presenter; }

signals:
    // Emitted when Busy falls back to false: deferred closes are carried out on it.
    void becameIdle();

private:
    MessagePresenter *m_presenter;
    bool m_busy = false;
};
