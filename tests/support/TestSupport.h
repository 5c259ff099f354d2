#pragma once

#include "core/KorvaContext.h"
#include "link/exchange/CommandExchange.h"
#include "link/gui/ExchangeMessages.h"
#include "link/gui/LogColors.h"
#include "link/line/PortLine.h"
#include "link/log/TrafficLog.h"
#include "link/session/LinkSession.h"
#include "tools/SimulatorProcess.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

// Records every message box instead of showing it, and answers with scripted buttons (OK by default).
class RecordingPresenter : public MessagePresenter
{
public:
    struct Shown
    {
        QString title;
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
    };
    int present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons) override;

    QList<Shown> shown;
    QQueue<int> answers;
    // Called while a box is "open", before it returns: lets a test act at that moment.
    std::function<void(const Shown &)> onShow;
};

// Keeps the traffic log's entries as they would be shown.
class RecordingLog : public TrafficLog
{
public:
    struct Entry
    {
        QString prefix;
        QString data;
        QColor color;
        TrafficEntry entry; // with its time and round trip
    };
    void appendEntry(const TrafficEntry &entry) override
    {
        entries.append({entry.prefix(), entry.data, LogColors::lightColorOf(entry.direction), entry});
    }
    QList<Entry> entries;
};

// A simulated device started for one test: its pseudo-terminal's path is known once started.
class SimProcess
{
public:
    // Starts the korva-sim built beside the suites with the given options; false (with a warning) when
    // it did not come up.
    bool start(const QStringList &arguments = {});
    void stop() { m_process.stop(); }
    QString path() const { return m_process.path(); }
    qint64 processId() const { return m_process.processId(); }
    // What the device has written to standard error since the last call.
    QString standardError();
    // Calls act once, as soon as the device's log shows that its count-th command has arrived (the
    // device started with --log): a test acts then, while the device works on that command.
    void whenCommandArrives(int count, const std::function<void()> &act);
    // The commands that the device started with --log has received since its log was last read. Its
    // log is complete up to now once a read of the versions, sent by korva-cli after everything else,
    // shows in it; that read is not listed.
    QStringList commandsReceived();
    // Those of them that write (an upper-case letter, a blank and the value).
    QStringList writesReceived();

private:
    SimulatorProcess m_process;
    QString m_errorTaken; // read from the process for whenCommandArrives, not yet by standardError
};

// How a program run to its end went: exitCode is -1 when it did not start, crashed or did not end
// within its limit (it is then killed, and ended is false).
struct ProgramRun
{
    bool ended = false;
    int exitCode = -1;
    QString out;
    QString err;

    QStringList outLines() const;
    QStringList errLines() const;
    QJsonObject json() const; // standard output as one JSON object
};

// Runs a program to its end while this process's event loop turns, so that a device played by the
// test itself can answer it meanwhile. whileRunning, if any, is called once the program has started
// (to act on the line during the run).
ProgramRun runProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      int limitMs = 60000, const std::function<void()> &whileRunning = {});

// The program's device link without windows: a context with a recording presenter, a link session
// with a recording log, and the messages the windows show of its exchanges. openOn() maps Com1 to a
// device path and opens it as the serial window would.
class LinkHarness
{
public:
    LinkHarness();
    bool openOn(const QString &devicePath, const QString &lineSettings = QStringLiteral("19200,N,8,1"),
                qint16 flowControl = 0);

    RecordingPresenter presenter;
    RecordingLog log;
    KorvaContext context;
    LinkSession session;
    PortLine &port;
    CommandExchange &exchange;
    ExchangeMessages messages;
};

// The texts of the boxes shown so far, in order.
QStringList textsOf(const RecordingPresenter &presenter);

// The contrast ratio of two colours, as the accessibility guidelines define it (at least 4.5 for text).
double contrast(const QColor &a, const QColor &b);

// No COM port of the PC leaks into a test: Com1 to Com16 name paths that do not exist (KORVA_COM<n>).
void hideRealPorts();

// A file's bytes; "<no file>" when it cannot be read, so that a missing file never passes for an
// empty one.
QByteArray fileBytes(const QString &path);
// Writes the file whole, replacing what it held; false when that failed.
bool writeFile(const QString &path, const QByteArray &bytes);

// Runs the event loop until the condition holds or the limit passes; returns the condition.
bool waitUntil(const std::function<bool()> &condition, int limitMs = 10000);

// Triggers a menu entry and acts in the modal window it opens, once that window is shown; the
// window is closed afterwards if the action left it open. False when no such window was shown.
template<typename Window>
bool actInWindow(QAction *entry, const std::function<void(Window &)> &act)
{
    bool acted = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *window = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        if (!acted) {
            acted = true;
            act(*window);
        }
        if (window->isVisible())
            window->reject();
    });
    poll.start();
    entry->trigger();
    return acted;
}
