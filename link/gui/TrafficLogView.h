#pragma once

#include "link/TrafficLog.h"
#include "link/TrafficLogText.h"

#include <QObject>
#include <memory>

class FileChooser;
class KorvaContext;
class QMenu;
class QTextEdit;
class QWidget;

// The traffic log shown in the main window: entries are always added at the very end, whatever the
// user has selected, and the view follows them. Given the program's context, the view also gets a
// context menu to copy, select all and save the log as a text file.
class TrafficLogView : public QObject, public TrafficLog
{
    Q_OBJECT

public:
    explicit TrafficLogView(QTextEdit *view, KorvaContext *context = nullptr);
    ~TrafficLogView() override;

    void appendEntry(const QString &prefix, const QString &data, const QColor &color) override;

    // The context menu in the current language: Copy, Select all, Save as. The caller owns it.
    QMenu *createContextMenu(QWidget *parent);
    // Asks for a file name and writes the log there; the outcome is told in a message box.
    void saveAs();
    // Puts another file chooser in place of the system's dialog (nullptr: the system's again).
    void setFileChooser(FileChooser *chooser);

private:
    QTextEdit *m_view;
    KorvaContext *m_context;
    TrafficLogRecord m_record;
    std::unique_ptr<FileChooser> m_systemChooser;
    FileChooser *m_chooser = nullptr;
};
