/*
 * Writes traffic entries into a text view and keeps a copy of them, so that the document can be
 * built again when the palette, the language or the time column changes. The document is the
 * notice, m_noticeLength characters long, followed by the kept entries in order; adding, dropping
 * and rendering must keep the recorded lengths true, since text is removed by position. A new
 * entry goes first to the session's file, then to the document and the list, and a full list sheds
 * its oldest batch. Saving builds its text from the list, not from the document.
 */
#include "link/gui/TrafficLogView.h"

#include "core/KorvaContext.h"
#include "core/TextIds.h"
#include "core/TextTable.h"
#include "core/gui/FileDialogChooser.h"
#include "link/gui/LogColors.h"
#include "link/log/SessionTrafficLog.h"
#include "link/log/TrafficLogText.h"

#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// The time column of an entry on screen: the time of day, and a reply's round trip.
QString timeColumn(const TrafficEntry &entry)
{
    QString column = entry.time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    if (entry.roundTripMs)
        column += QStringLiteral(" (%1 ms)").arg(millisecondsText(*entry.roundTripMs));
    return column + QStringLiteral("  ");
}

} // namespace

TrafficLogView::TrafficLogView(QTextEdit *view, KorvaContext *context) : m_view(view), m_context(context)
{
    // A new palette (the desktop's theme changed) paints every entry again in colours that suit it.
    m_view->installEventFilter(this);
    if (!m_context)
        return;
    m_systemChooser = std::make_unique<FileDialogChooser>(m_view, FileDialogChooser::Mode::Save);
    m_chooser = m_systemChooser.get();
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        std::unique_ptr<QMenu> menu(createContextMenu(m_view));
        // For a scroll area Qt gives the position in the viewport's coordinates, hence the mapping
        // from the viewport. exec() blocks until the menu closes; the unique_ptr then deletes it,
        // although m_view is its parent.
        menu->exec(m_view->viewport()->mapToGlobal(position));
    });
}

// Defined here because deleting the FileChooser held by the unique_ptr needs its complete type,
// which the header only declares.
TrafficLogView::~TrafficLogView() = default;

void TrafficLogView::appendEntry(const TrafficEntry &entry)
{
    if (m_session) {
        m_session->appendEntry(entry);
        if (!m_sessionProblemKnown && !m_session->problem().isEmpty()) {
            // Said once, on the log's first line, and the session goes on without its file.
            m_sessionProblemKnown = true;
            qWarning("The session's traffic log cannot be kept: %s", qPrintable(m_session->problem()));
            showNotice();
        }
    }

    // A cursor of our own leaves the user's selection and caret alone.
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    const int length = insertEntry(cursor, entry);
    // Taken now, with the entry, because the port may have changed by the time the log is saved.
    QString line = m_describe ? m_describe() : QString();
    if (!m_entries.empty() && m_entries.back().line == line)
        line = m_entries.back().line; // one copy for a whole run of entries on one port
    m_entries.push_back({entry, line, length});
    // The 10001st entry sets off a drop of 1000, leaving 9001.
    if (m_entries.size() > size_t(MaxEntriesShown))
        dropOldest();

    if (QScrollBar *bar = m_view->verticalScrollBar())
        bar->setValue(bar->maximum());
}

int TrafficLogView::insertEntry(QTextCursor &cursor, const TrafficEntry &entry) const
{
    const int start = cursor.position();
    QTextCharFormat format;
    format.setForeground(LogColors::onPalette(LogColors::lightColorOf(entry.direction), m_view->palette()));
    format.setFontWeight(QFont::Normal);
    if (m_timesShown)
        cursor.insertText(timeColumn(entry), format);
    cursor.insertText(entry.prefix(), format);
    format.setFontWeight(QFont::Bold);
    cursor.insertText(withLineBreaks(entry.data), format);
    // Measured in document positions, not from the strings, because dropOldest() removes text by
    // position.
    return cursor.position() - start;
}

// Takes the batch off the list first, adding up the recorded lengths, then cuts that many
// characters right after the notice. With a notice of 40 characters and 1000 entries of 30,
// positions 40 to 30040 go. m_noticeLength must still be the old notice's length here;
// showNotice() changes it afterwards to fit the new count.
void TrafficLogView::dropOldest()
{
    int characters = 0;
    for (int i = 0; i < DroppedAtOnce && !m_entries.empty(); ++i) {
        characters += m_entries.front().length;
        m_entries.pop_front();
        ++m_dropped;
    }
    QTextCursor cursor(m_view->document());
    cursor.beginEditBlock();
    cursor.setPosition(m_noticeLength);
    cursor.setPosition(m_noticeLength + characters, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    showNotice();
}

void TrafficLogView::render()
{
    m_view->document()->clear();
    // The old notice went with the document; a stale length would make showNotice() replace the
    // first entries' characters.
    m_noticeLength = 0;
    QTextCursor cursor(m_view->document());
    cursor.beginEditBlock();
    for (Shown &shown : m_entries)
        shown.length = insertEntry(cursor, shown.entry);
    cursor.endEditBlock();
    showNotice();
    if (QScrollBar *bar = m_view->verticalScrollBar())
        bar->setValue(bar->maximum());
}

QString TrafficLogView::notice() const
{
    QStringList lines;
    // The dropped count must stay the first line: savedText() copies just that one.
    if (m_dropped > 0) {
        if (m_session && m_session->problem().isEmpty())
            lines
                << text(TextId::LogEntriesDropped).arg(m_dropped).arg(QDir::toNativeSeparators(m_session->filePath()));
        else
            lines << text(TextId::LogEntriesDroppedNoFile).arg(m_dropped);
    }
    if (m_sessionProblemKnown)
        lines << text(TextId::LogSessionUnwritable).arg(m_session->problem());
    return lines.join(QLatin1Char('\n'));
}

// Replaces the first m_noticeLength characters with the current notice. The added line break keeps
// the entries out of the notice's paragraph and is counted in the new length; with nothing to say,
// the cursor ends at 0 and so does the length.
void TrafficLogView::showNotice()
{
    const QString lines = notice();
    QTextCursor cursor(m_view->document());
    cursor.beginEditBlock();
    cursor.setPosition(0);
    cursor.setPosition(m_noticeLength, QTextCursor::KeepAnchor);
    if (lines.isEmpty()) {
        cursor.removeSelectedText();
    } else {
        // In the palette's own text colour: the view's words, not the device's.
        QTextCharFormat format;
        format.setFontItalic(true);
        cursor.insertText(lines + QLatin1Char('\n'), format);
    }
    cursor.endEditBlock();
    m_noticeLength = cursor.position();
}

QString TrafficLogView::text(int id) const
{
    // A view without the program's context (a test's) speaks English.
    return m_context ? m_context->textOrEmpty(id)
                     : TextTable::instance().lookup(id + EnglishOffset).value_or(QString());
}

void TrafficLogView::setTimesShown(bool shown)
{
    if (shown == m_timesShown)
        return;
    m_timesShown = shown;
    render();
}

bool TrafficLogView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::PaletteChange && !m_entries.empty())
        render();
    return QObject::eventFilter(watched, event);
}

// With the times shown, a header goes before the first entry and again wherever the line
// description changes: entries on A, A, B give header A, two lines, header B, one line. Without
// them there are no headers. With no entries, the header names the current line.
QString TrafficLogView::savedText() const
{
    QString saved;
    QString line = m_entries.empty() ? (m_describe ? m_describe() : QString()) : m_entries.front().line;
    if (m_timesShown)
        saved += trafficLogHeader(line);
    if (m_dropped > 0)
        saved += QStringLiteral("# ") + notice().section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n');
    for (const Shown &shown : m_entries) {
        if (!m_timesShown) {
            saved += trafficLogLine(shown.entry.prefix(), shown.entry.data);
            continue;
        }
        if (shown.line != line) { // the port or its settings changed
            line = shown.line;
            saved += trafficLogHeader(line);
        }
        saved += timedTrafficLogLine(shown.entry);
    }
    return saved;
}

QMenu *TrafficLogView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *copy = menu->addAction(text(TextId::LogCopy), m_view, &QTextEdit::copy);
    copy->setObjectName(QStringLiteral("ActCopy"));
    copy->setEnabled(m_view->textCursor().hasSelection());
    QAction *selectAll = menu->addAction(text(TextId::LogSelectAll), m_view, &QTextEdit::selectAll);
    selectAll->setObjectName(QStringLiteral("ActSelectAll"));
    menu->addSeparator();
    QAction *times = menu->addAction(text(TextId::LogShowTimes));
    times->setObjectName(QStringLiteral("ActShowTimes"));
    times->setCheckable(true);
    // Set before toggled is connected, so building the menu does not call setTimesShown().
    times->setChecked(m_timesShown);
    connect(times, &QAction::toggled, this, &TrafficLogView::setTimesShown);
    QAction *save = menu->addAction(text(TextId::LogSaveAs), this, &TrafficLogView::saveAs);
    save->setObjectName(QStringLiteral("ActSaveAs"));
    save->setEnabled(m_context != nullptr);
    return menu;
}

void TrafficLogView::saveAs()
{
    if (!m_context || !m_chooser)
        return;
    const FileChooser::Choice choice =
        m_chooser->choose(m_context->textOrEmpty(TextId::LogSaveTitle), m_context->textOrEmpty(TextId::LogSaveFilter),
                          QStringLiteral("KORVA_LOG.TXT"));
    if (choice.outcome == FileChooser::Outcome::Cancelled)
        return;
    if (choice.outcome == FileChooser::Outcome::Failed || choice.path.isEmpty()) {
        m_context->showMessage(m_context->textOrEmpty(TextId::LogSaveFailed), MessageIcon::Warning);
        return;
    }
    QString error;
    // The text is built after the choice, so entries added while the dialog was open are included.
    if (saveTrafficLogText(choice.path, savedText(), error)) {
        m_context->showMessage(m_context->textOrEmpty(TextId::LogSaved) + QLatin1Char('\n') + choice.path,
                               MessageIcon::Information);
        return;
    }
    m_context->showMessage(m_context->textOrEmpty(TextId::LogSaveFailed) + QLatin1Char('\n') + choice.path
                               + QStringLiteral(": ") + error,
                           MessageIcon::Warning);
}

void TrafficLogView::setFileChooser(FileChooser *chooser)
{
    // The given chooser is not owned and must stay alive while it is set here. Without a context
    // there is no system chooser, so nullptr leaves none.
    m_chooser = chooser ? chooser : m_systemChooser.get();
}
