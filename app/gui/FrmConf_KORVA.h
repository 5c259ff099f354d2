#pragma once

#include "link/gui/ExchangeMessages.h"
#include "link/gui/TrafficLogView.h"
#include "link/log/SessionTrafficLog.h"
#include "link/session/LinkSession.h"
#include "link/session/LinkStatus.h"

#include <QMainWindow>
#include <memory>

namespace Ui {
class FrmConf_KORVA;
}
class DocumentOpener;
class KorvaContext;
class QAction;

// The main window: its load starts the program (settings, language), it owns the link session and the
// traffic log for the whole run and shows how the session stands, its menus open every other window,
// and closing it ends the program once any running sequence of exchanges has ended.
class FrmConf_KORVA : public QMainWindow
{
    Q_OBJECT

public:
    FrmConf_KORVA(KorvaContext &context, const QString &programFolder, QWidget *parent = nullptr);
    ~FrmConf_KORVA() override;

    void Sel_Language();

    KorvaContext &context() { return m_context; }
    LinkSession &session() { return *m_session; }
    PortLine &port() { return m_session->port(); }
    CommandExchange &exchange() { return m_session->exchange(); }
    TrafficLogView &trafficLog() { return *m_log; }
    LinkStatus &linkStatus() { return *m_status; }
    LineRecovery &lineRecovery() { return m_session->recovery(); }
    Ui::FrmConf_KORVA &ui() { return *m_ui; }
    bool closePending() const { return m_closePending; }

    // Puts another way of opening the help document in place of the platform's.
    void setDocumentOpener(std::unique_ptr<DocumentOpener> opener);

    // The fifteen menu entries, in menu order.
    QList<QAction *> menuEntries() const;
    // The five entries that lead to the device, disabled while no port is ready.
    QList<QAction *> deviceMenuEntries() const;

    // Opens a window of the program modally, unless a sequence of exchanges is running.
    template<typename Window, typename... Args>
    void openWindow(Args &&...args);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Load(const QString &programFolder);
    // True while a sequence of device exchanges runs, a window's load included: no menu entry acts
    // then, but the exit, which waits for the sequence like the close box.
    bool menusInert() const { return m_session->exchange().sequenceRunning(); }
    void connectMenus();
    void showLanguageMarks();
    void setDeviceMenusEnabled(bool enabled);
    // Italian (offset 0) or English (10000), chosen from the menu.
    void chooseLanguage(qint16 offset);
    void onMnuSeriale();
    void showStatus();
    // The line is lost: the device entries go off, and the log notes the wait for the adapter.
    void onLineLost();
    // The adapter is back and reopened: the log says so, and the device is asked who it is.
    void onReconnected();
    // The device entries come on again only for the device that was confirmed.
    void onDeviceChecked(LinkSession::DeviceCheck check);
    // A line of the program's own in the traffic log, between the exchanges.
    void logNote(const QString &text);
    void onMnuAiuto();

    std::unique_ptr<Ui::FrmConf_KORVA> m_ui;
    KorvaContext &m_context;
    SessionTrafficLog m_sessionLog; // the whole session, while the view keeps the newest entries
    std::unique_ptr<TrafficLogView> m_log;
    std::unique_ptr<LinkSession> m_session;
    std::unique_ptr<LinkStatus> m_status;
    std::unique_ptr<ExchangeMessages> m_messages;
    bool m_closePending = false;
    std::unique_ptr<DocumentOpener> m_documentOpener; // created on first use
};

template<typename Window, typename... Args>
void FrmConf_KORVA::openWindow(Args &&...args)
{
    // The windows are modal, but a window that talks to the device while it loads does so before it
    // is shown: the menus stay inert meanwhile so that no second exchange can start.
    if (menusInert())
        return;
    Window window(std::forward<Args>(args)..., this);
    if (m_closePending)
        return;
    window.exec();
}
