#include "link/gui/TrafficLogView.h"

#include "core/KorvaContext.h"
#include "core/TextIds.h"
#include "core/gui/FileDialogChooser.h"

#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

TrafficLogView::TrafficLogView(QTextEdit *view, KorvaContext *context) : m_view(view), m_context(context)
{
    if (!m_context)
        return;
    m_systemChooser = std::make_unique<FileDialogChooser>(m_view, FileDialogChooser::Mode::Save);
    m_chooser = m_systemChooser.get();
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        std::unique_ptr<QMenu> menu(createContextMenu(m_view));
        menu->exec(m_view->viewport()->mapToGlobal(position));
    });
}

TrafficLogView::~TrafficLogView() = default;

void TrafficLogView::appendEntry(const QString &prefix, const QString &data, const QColor &color)
{
    m_record.appendEntry(prefix, data, color);

    // A cursor of our own leaves the user's selection and caret alone.
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);

    QTextCharFormat format;
    format.setForeground(color);
    format.setFontWeight(QFont::Normal);
    cursor.insertText(prefix, format);
    format.setFontWeight(QFont::Bold);
    cursor.insertText(withLineBreaks(data), format);

    if (QScrollBar *bar = m_view->verticalScrollBar())
        bar->setValue(bar->maximum());
}

QMenu *TrafficLogView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const auto text = [this](int id) { return m_context ? m_context->textOrEmpty(id) : QString(); };
    QAction *copy = menu->addAction(text(TextId::LogCopy), m_view, &QTextEdit::copy);
    copy->setObjectName(QStringLiteral("ActCopy"));
    copy->setEnabled(m_view->textCursor().hasSelection());
    QAction *selectAll = menu->addAction(text(TextId::LogSelectAll), m_view, &QTextEdit::selectAll);
    selectAll->setObjectName(QStringLiteral("ActSelectAll"));
    menu->addSeparator();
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
    if (m_record.save(choice.path, error)) {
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
    m_chooser = chooser ? chooser : m_systemChooser.get();
}
