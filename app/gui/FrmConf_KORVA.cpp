/*
 * Builds the main window around one link session and keeps menus, traffic log and status label in
 * step with it. Menu clicks do nothing while a sequence of exchanges runs, apart from the exit,
 * which is remembered and carried out once the context reports that it is idle. Loss, reconnection
 * and the device check arrive as session signals; their handlers write notes into the log, and the
 * loss and the check also switch the device entries. Texts are read from the context, so a change
 * of language sets the offset there first and then refreshes the window.
 */
#include "app/gui/FrmConf_KORVA.h"

#include "app/HelpLauncher.h"
#include "app/gui/FrmCommission_KORVA.h"
#include "app/gui/FrmInfo_KORVA.h"
#include "config/gui/FrmCnfCom_KORVA.h"
#include "config/gui/FrmCnfSave_KORVA.h"
#include "config/gui/FrmCompare_KORVA.h"
#include "core/KorvaContext.h"
#include "core/SettingsLocation.h"
#include "core/TextIds.h"
#include "core/gui/TranslateForm.h"
#include "device/gui/FrmRtc_KORVA.h"
#include "device/gui/FrmStato_KORVA.h"
#include "device/gui/FrmVer_KORVA.h"
#include "link/exchange/SequenceGuard.h"
#include "link/gui/FrmPCSerial_KORVA.h"
#include "link/log/TrafficLogText.h"
#include "link/ports/PcSerialChoice.h"
#include "ui_FrmConf_KORVA.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>

#include <optional>

// The order of creation follows the dependencies: the session is given the log, and the status and
// the messages are given the session. The members are declared in the same order, so destruction
// runs backwards and nothing outlives what it refers to.
FrmConf_KORVA::FrmConf_KORVA(KorvaContext &context, const QString &programFolder, QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::FrmConf_KORVA>()), m_context(context)
{
    m_ui->setupUi(this);
    m_ui->statusbar->addWidget(m_ui->LblLinkStatus, 1);
    m_log = std::make_unique<TrafficLogView>(m_ui->RichTxtComm, &m_context);
    m_session = std::make_unique<LinkSession>(context, m_log.get());
    m_status = std::make_unique<LinkStatus>(context, *m_session);
    m_messages = std::make_unique<ExchangeMessages>(context, *m_session);
    connect(m_status.get(), &LinkStatus::changed, this, &FrmConf_KORVA::showStatus);
    // The lambda asks the session each time it is called, so a description names the port in use
    // at that moment, not the one at construction.
    const auto describe = [this] { return describeLine(m_session->port(), m_session->portName()); };
    m_sessionLog.setLineDescription(describe);
    m_log->setLineDescription(describe);
    m_log->setSessionLog(&m_sessionLog);
    connectMenus();
    // The close is queued so that the code that announced the idle state can return before the
    // window goes. closeEvent() checks for a running sequence again, so one started in between
    // only postpones the close once more.
    connect(&m_context, &KorvaContext::becameIdle, this, [this] {
        if (m_closePending)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    connect(m_session.get(), &LinkSession::lineLost, this, &FrmConf_KORVA::onLineLost);
    connect(m_session.get(), &LinkSession::reconnected, this, &FrmConf_KORVA::onReconnected);
    connect(m_session.get(), &LinkSession::deviceChecked, this, &FrmConf_KORVA::onDeviceChecked);
    // Comes last because it translates the log, shows the status and sets the timer of the
    // session's exchange, all of which must exist by now.
    Load(programFolder);
}

// Defined here, where the generated Ui class is complete; the header only declares it, and
// unique_ptr needs the full type to delete it.
FrmConf_KORVA::~FrmConf_KORVA() = default;

void FrmConf_KORVA::Load(const QString &programFolder)
{
    m_context.PortReady = false;
    // The folder is set before the settings are looked up with it, and both are in place before
    // Sel_Language() shows the first texts.
    m_context.AppFolder = folderWithSeparator(programFolder);
    m_context.Settings = settingsInUse(m_context.AppFolder);

    Sel_Language();
    m_context.setBusy(false);
    exchange().TimerOut.setInterval(CommandExchange::ReplyTimeoutMs);
}

// Changes no setting, only redraws from the context, so it can be called again at any time after
// construction.
void FrmConf_KORVA::Sel_Language()
{
    showLanguageMarks();
    TranslateForm(this, m_context);
    m_log->retranslate();
    showStatus();
}

void FrmConf_KORVA::showStatus()
{
    // The label never widens the window: the state comes first, and a line too long for it ends in "…"
    // and is read whole in its tooltip.
    m_ui->LblLinkStatus->setFullText(m_status->text());
}

void FrmConf_KORVA::showLanguageMarks()
{
    // Any offset other than 0 ticks English, so exactly one of the two marks is set.
    const bool italian = m_context.LanguageOffset() == 0;
    m_ui->MnuItaliano->setChecked(italian);
    m_ui->MnuInglese->setChecked(!italian);
}

QList<QAction *> FrmConf_KORVA::menuEntries() const
{
    return {m_ui->MnuProgramma->menuAction(),
            m_ui->MnuLingua->menuAction(),
            m_ui->MnuItaliano,
            m_ui->MnuInglese,
            m_ui->MnuSeriale,
            m_ui->MnuCollaudo,
            m_ui->MnuAiuto,
            m_ui->MnuInformazioni,
            m_ui->MnuEsci,
            m_ui->MnuGenerale->menuAction(),
            m_ui->MnuStatErr,
            m_ui->MnuOrologio,
            m_ui->MnuVersioni,
            m_ui->MnuConfigura->menuAction(),
            m_ui->MnuCnfCom,
            m_ui->MnuCnfSave,
            m_ui->MnuCnfCompare};
}

void FrmConf_KORVA::connectMenus()
{
    connect(m_ui->MnuItaliano, &QAction::triggered, this, [this] { chooseLanguage(0); });
    connect(m_ui->MnuInglese, &QAction::triggered, this, [this] { chooseLanguage(10000); });
    connect(m_ui->MnuSeriale, &QAction::triggered, this, &FrmConf_KORVA::onMnuSeriale);
    connect(m_ui->MnuAiuto, &QAction::triggered, this, &FrmConf_KORVA::onMnuAiuto);
    // The bench leaves alone the port that this window holds, or waits to take back after a loss.
    connect(m_ui->MnuCollaudo, &QAction::triggered, this, [this] {
        const bool holdsPort =
            m_session->state() != LinkSession::State::NoPort && m_session->state() != LinkSession::State::OpenFailed;
        // The name is passed even when no port is held; the empty path is what says so. While a
        // lost line is awaited the state is LostWaiting, so the path is still handed over.
        openWindow<FrmCommission_KORVA>(m_context, holdsPort ? m_session->path() : QString(), m_session->portName());
    });
    // Goes through closeEvent() instead of quitting the application, so a running sequence holds
    // back the exit too.
    connect(m_ui->MnuEsci, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->MnuInformazioni, &QAction::triggered, this, [this] { openWindow<FrmInfo_KORVA>(m_context); });
    connect(m_ui->MnuStatErr, &QAction::triggered, this, [this] { openWindow<FrmStato_KORVA>(m_context, exchange()); });
    connect(m_ui->MnuOrologio, &QAction::triggered, this, [this] { openWindow<FrmRtc_KORVA>(m_context, exchange()); });
    connect(m_ui->MnuVersioni, &QAction::triggered, this, [this] { openWindow<FrmVer_KORVA>(m_context, exchange()); });
    connect(m_ui->MnuCnfCom, &QAction::triggered, this, [this] { openWindow<FrmCnfCom_KORVA>(m_context, exchange()); });
    connect(m_ui->MnuCnfSave, &QAction::triggered, this,
            [this] { openWindow<FrmCnfSave_KORVA>(m_context, exchange()); });
    connect(m_ui->MnuCnfCompare, &QAction::triggered, this,
            [this] { openWindow<FrmCompare_KORVA>(m_context, exchange()); });
}

void FrmConf_KORVA::setDeviceMenusEnabled(bool enabled)
{
    for (QAction *entry : deviceMenuEntries())
        entry->setEnabled(enabled);
}

// setDeviceMenusEnabled() works from this list alone: a device entry missing here would stay
// clickable after the line is lost.
QList<QAction *> FrmConf_KORVA::deviceMenuEntries() const
{
    return {m_ui->MnuStatErr, m_ui->MnuOrologio, m_ui->MnuVersioni,
            m_ui->MnuCnfCom,  m_ui->MnuCnfSave,  m_ui->MnuCnfCompare};
}

void FrmConf_KORVA::chooseLanguage(qint16 offset)
{
    // A window that loads meanwhile would end up in two languages. The click has moved the check mark
    // already: it goes back to the language in force.
    if (menusInert())
        return showLanguageMarks();
    m_context.setLanguageOffset(offset);
    Sel_Language();
    m_context.SaveSettings();
}

void FrmConf_KORVA::onMnuSeriale()
{
    if (menusInert())
        return;
    // Filled by the window's signal and used after the window is destroyed, hence a copy. If the
    // signal comes more than once, the last choice counts.
    std::optional<PcSerialChoice> chosen;
    {
        FrmPCSerial_KORVA window(m_context, port(), this);
        connect(&window, &FrmPCSerial_KORVA::portChosen, this, [&](const PcSerialChoice &choice) {
            chosen = choice;
            m_session->choosingAnew();
        });
        window.exec();
    }
    if (m_context.PortReady)
        setDeviceMenusEnabled(true);
    if (!chosen)
        return; // cancelled: the port and what is known of it stay as they were
    // Called even if the port did not become ready; the second argument tells the session which it
    // was.
    m_session->confirmed(*chosen, m_context.PortReady);
}

void FrmConf_KORVA::onLineLost()
{
    setDeviceMenusEnabled(false);
    // The entries are already off whatever the state; the note is written only when the session is
    // waiting for the line to come back.
    if (m_session->state() != LinkSession::State::LostWaiting)
        return;
    logNote(m_context.textOrEmpty(TextId::LogLineLost).arg(m_session->portName(), port().path()));
}

// Leaves the device entries as they are: onDeviceChecked() decides about them once the device has
// been compared.
void FrmConf_KORVA::onReconnected()
{
    const PcSerialChoice &settings = m_session->choice();
    logNote(m_context.textOrEmpty(TextId::LogReconnected)
                .arg(m_session->portName(), port().path(), settings.lineSettings()));
}

void FrmConf_KORVA::onDeviceChecked(LinkSession::DeviceCheck check)
{
    // Only the device that was confirmed may be written to without a new confirmation.
    using Check = LinkSession::DeviceCheck;
    const QString port = m_session->portName();
    const LinkSession &session = *m_session;
    switch (check) {
    case Check::Same:
        logNote(m_context.textOrEmpty(TextId::LogSameDevice).arg(port, session.hardware(), session.firmware()));
        break;
    case Check::Other:
        // The device just heard comes first, then the confirmed one, so the placeholders in every
        // translation must keep this order.
        logNote(
            m_context.textOrEmpty(TextId::LogOtherDevice)
                .arg(port, session.heardHardware(), session.heardFirmware(), session.hardware(), session.firmware()));
        break;
    case Check::Unidentified:
        logNote(m_context.textOrEmpty(TextId::LogUnidentifiedDevice).arg(port, session.hardware(), session.firmware()));
        break;
    case Check::NothingToCompare: break;
    }
    // Same and NothingToCompare switch the entries on, the latter without a note; Other and
    // Unidentified switch them off.
    setDeviceMenusEnabled(check == Check::Same || check == Check::NothingToCompare);
}

void FrmConf_KORVA::logNote(const QString &text)
{
    TrafficEntry note;
    note.direction = TrafficEntry::Direction::Note;
    note.data = text + QStringLiteral("\r\n");
    note.time = trafficTime();
    m_log->appendEntry(note);
}

void FrmConf_KORVA::onMnuAiuto()
{
    if (menusInert())
        return;
    // An opener set beforehand through setDocumentOpener() is kept; the platform's is made only if
    // there is none.
    if (!m_documentOpener)
        m_documentOpener = makeSystemDocumentOpener();
    const QString document =
        findHelpDocument(helpDocumentName(m_context.LanguageOffset()), helpDocumentFolders(m_context.AppFolder));
    OpenHelpFile(m_context, *m_documentOpener, document, QStringLiteral("open"), winId());
}

void FrmConf_KORVA::setDocumentOpener(std::unique_ptr<DocumentOpener> opener)
{
    // Takes ownership and drops the previous opener. After a null one, the next click on help
    // makes the platform's again.
    m_documentOpener = std::move(opener);
}

void FrmConf_KORVA::closeEvent(QCloseEvent *event)
{
    if (exchange().sequenceRunning()) {
        // Carried out as soon as the running sequence has ended.
        m_closePending = true;
        event->ignore();
        return;
    }
    // A close that waited for a window's sequence (the session ending, say) takes that window along.
    const QList<QDialog *> windows = findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
    for (QDialog *window : windows) {
        // Hidden dialogs are skipped: one still loading has not entered exec(), and openWindow()
        // drops it by itself when it sees m_closePending.
        if (window->isVisible())
            window->reject();
    }
    // Comes after the windows have been told to go, since several of them work with this session's
    // exchange.
    m_session->close();
    event->accept();
}
