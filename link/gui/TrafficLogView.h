#pragma once

#include "link/log/TrafficLog.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>

class FileChooser;
class KorvaContext;
class QMenu;
class QTextCursor;
class QTextEdit;
class QWidget;
class SessionTrafficLog;

// The traffic log shown in the main window: entries are always added at the very end, whatever the
// user has selected, and the view follows them. Memory stays bounded over a session of any length:
// the view keeps the newest MaxEntriesShown entries, drops older ones in batches and says so on its
// first line, while the whole session goes to the session's file, if any. Colours follow the palette:
// the entries' own on a light one, lighter shades of them on a dark one (LogColors). Given the
// program's context, the view also gets a context menu to copy, select all, show the times and save
// the log as a text file.
class TrafficLogView : public QObject, public TrafficLog
{
    Q_OBJECT

public:
    static constexpr int MaxEntriesShown = 10000;
    // Dropped together once the view is full, so that the document is not cut at every entry.
    static constexpr int DroppedAtOnce = 1000;

    explicit TrafficLogView(QTextEdit *view, KorvaContext *context = nullptr);
    ~TrafficLogView() override;

    void appendEntry(const TrafficEntry &entry) override;

    // The file that keeps the whole session: every entry goes there too, and the view tells once when
    // it cannot be written.
    void setSessionLog(SessionTrafficLog *session) { m_session = session; }
    // What the saved log's header names for the entries that come from now on (describeLine).
    void setLineDescription(std::function<QString()> describe) { m_describe = std::move(describe); }

    // Off by default: the log then looks as it always has. On, every entry begins with its time and
    // every reply's round trip, and "Save as" writes them behind a header.
    bool timesShown() const { return m_timesShown; }
    void setTimesShown(bool shown);

    qsizetype entriesShown() const { return qsizetype(m_entries.size()); }
    qint64 entriesDropped() const { return m_dropped; }

    // The context menu in the current language: Copy, Select all, Show times, Save as. The caller owns it.
    QMenu *createContextMenu(QWidget *parent);
    // Asks for a file name and writes the log there; the outcome is told in a message box.
    void saveAs();
    // Puts another file chooser in place of the system's dialog (nullptr: the system's again).
    void setFileChooser(FileChooser *chooser);
    // Shows the view's own lines (older entries dropped, no session file) in the current language.
    void retranslate() { render(); }

    // The log as "Save as" writes it.
    QString savedText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Shown
    {
        TrafficEntry entry;
        QString line; // what the header names for it
        int length;   // characters it takes in the document
    };

    // The whole document again, from the entries kept (times shown or hidden, palette, language).
    void render();
    // Inserts the entry at the cursor; the number of characters inserted.
    int insertEntry(QTextCursor &cursor, const TrafficEntry &entry) const;
    void dropOldest();
    // The lines above the entries, or "" when there is nothing to say.
    QString notice() const;
    void showNotice();
    QString text(int id) const;

    QTextEdit *m_view;
    KorvaContext *m_context;
    SessionTrafficLog *m_session = nullptr;
    std::function<QString()> m_describe;
    std::deque<Shown> m_entries;
    qint64 m_dropped = 0;
    int m_noticeLength = 0; // characters of the notice lines, paragraph end included
    bool m_sessionProblemKnown = false;
    bool m_timesShown = false;
    std::unique_ptr<FileChooser> m_systemChooser;
    FileChooser *m_chooser = nullptr;
};
