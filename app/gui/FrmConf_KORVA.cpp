#include "app/gui/FrmConf_KORVA.h"

#include "app/HelpLauncher.h"
#include "app/gui/FrmInfo_KORVA.h"
#include "config/gui/FrmCnfCom_KORVA.h"
#include "config/gui/FrmCnfSave_KORVA.h"
#include "core/KorvaContext.h"
#include "core/SettingsLocation.h"
#include "core/TextIds.h"
#include "core/gui/TranslateForm.h"
#include "device/gui/FrmRtc_KORVA.h"
#include "device/gui/FrmStato_KORVA.h"
#include "device/gui/FrmVer_KORVA.h"
#include "link/PcSerialChoice.h"
#include "link/SequenceGuard.h"
#include "link/TrafficLogText.h"
#include "link/gui/FrmPCSerial_KORVA.h"
#include "ui_FrmConf_KORVA.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>

#include <optional>

FrmConf_KORVA::FrmConf_KORVA(KorvaContext &context, const QString &programFolder, QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::FrmConf_KORVA>()), m_context(context),
      m_exchange(context, m_port, nullptr), m_status(context, m_exchange), m_recovery(m_port, m_exchange)
{
    m_ui->setupUi(this);
    m_ui->statusbar->addWidget(m_ui->LblLinkStatus, 1);
    connect(&m_status, &LinkStatus::changed, this, &FrmConf_KORVA::showStatus);
    m_log = std::make_unique<TrafficLogView>(m_ui->RichTxtComm, &m_context);
    const auto describe = [this] { return describeLine(m_port); };
    m_sessionLog.setLineDescription(describe);
    m_log->setLineDescription(describe);
    m_log->setSessionLog(&m_sessionLog);
    m_exchange.setLog(m_log.get());
    connectMenus();
    connect(&m_context, &KorvaContext::becameIdle, this, [this] {
        if (m_closePending)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    connect(&m_port, &SerialPort::lineLost, this, &FrmConf_KORVA::onLineLost);
    connect(&m_recovery, &LineRecovery::reconnected, this, &FrmConf_KORVA::onReconnected);
    connect(&m_recovery, &LineRecovery::otherAdapterFound, this,
            [this](const AdapterIdentity &other) { m_status.setOtherAdapter(other.path, other.describe()); });
    connect(&m_recovery, &LineRecovery::otherAdapterGone, this,
            [this] { m_status.setState(LinkStatus::State::Waiting); });
    Load(programFolder);
}

FrmConf_KORVA::~FrmConf_KORVA() = default;

void FrmConf_KORVA::Load(const QString &programFolder)
{
    m_context.PortReady = false;
    m_context.AppFolder = folderWithSeparator(programFolder);
    m_context.Settings = settingsInUse(m_context.AppFolder);

    Sel_Language();
    m_context.setBusy(false);
    m_exchange.LinkError = 0;
    m_exchange.TimerOut.setInterval(CommandExchange::ReplyTimeoutMs);
}

void FrmConf_KORVA::Sel_Language()
{
    showLanguageMarks();
    TranslateForm(this, m_context);
    m_log->retranslate();
    showStatus();
}

void FrmConf_KORVA::showStatus()
{
    // The label never widens the window; a line too long for it is read whole in its tooltip.
    const QString text = m_status.text();
    m_ui->LblLinkStatus->setText(text);
    m_ui->LblLinkStatus->setToolTip(text);
}

void FrmConf_KORVA::showLanguageMarks()
{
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
            m_ui->MnuAiuto,
            m_ui->MnuInformazioni,
            m_ui->MnuEsci,
            m_ui->MnuGenerale->menuAction(),
            m_ui->MnuStatErr,
            m_ui->MnuOrologio,
            m_ui->MnuVersioni,
            m_ui->MnuConfigura->menuAction(),
            m_ui->MnuCnfCom,
            m_ui->MnuCnfSave};
}

void FrmConf_KORVA::connectMenus()
{
    connect(m_ui->MnuItaliano, &QAction::triggered, this, [this] { chooseLanguage(0); });
    connect(m_ui->MnuInglese, &QAction::triggered, this, [this] { chooseLanguage(10000); });
    connect(m_ui->MnuSeriale, &QAction::triggered, this, &FrmConf_KORVA::onMnuSeriale);
    connect(m_ui->MnuAiuto, &QAction::triggered, this, &FrmConf_KORVA::onMnuAiuto);
    connect(m_ui->MnuEsci, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->MnuInformazioni, &QAction::triggered, this, [this] { openWindow<FrmInfo_KORVA>(m_context); });
    connect(m_ui->MnuStatErr, &QAction::triggered, this, [this] { openWindow<FrmStato_KORVA>(m_context, m_exchange); });
    connect(m_ui->MnuOrologio, &QAction::triggered, this, [this] { openWindow<FrmRtc_KORVA>(m_context, m_exchange); });
    connect(m_ui->MnuVersioni, &QAction::triggered, this, [this] { openWindow<FrmVer_KORVA>(m_context, m_exchange); });
    connect(m_ui->MnuCnfCom, &QAction::triggered, this, [this] { openWindow<FrmCnfCom_KORVA>(m_context, m_exchange); });
    connect(m_ui->MnuCnfSave, &QAction::triggered, this,
            [this] { openWindow<FrmCnfSave_KORVA>(m_context, m_exchange); });
}

void FrmConf_KORVA::setDeviceMenusEnabled(bool enabled)
{
    for (QAction *entry : deviceMenuEntries())
        entry->setEnabled(enabled);
}

QList<QAction *> FrmConf_KORVA::deviceMenuEntries() const
{
    return {m_ui->MnuStatErr, m_ui->MnuOrologio, m_ui->MnuVersioni, m_ui->MnuCnfCom, m_ui->MnuCnfSave};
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
    std::optional<PcSerialChoice> chosen;
    {
        FrmPCSerial_KORVA window(m_context, m_port, this);
        // A port chosen anew ends any wait for a lost adapter: the user has taken the line in hand.
        connect(&window, &FrmPCSerial_KORVA::portChosen, this, [&](const PcSerialChoice &choice) {
            chosen = choice;
            m_recovery.stopWaiting();
        });
        window.exec();
    }
    if (m_context.PortReady)
        setDeviceMenusEnabled(true);
    if (!chosen)
        return; // cancelled: the port and what is known of it stay as they were
    m_status.setPort(*chosen, m_port.path());
    if (!m_context.PortReady)
        return m_status.setState(LinkStatus::State::OpenFailed);
    m_recovery.remember(*chosen);
    askForVersions();
}

void FrmConf_KORVA::onLineLost()
{
    // The exchange tells the user. Settings stay, so the serial window offers the lost port again.
    m_context.PortReady = false;
    setDeviceMenusEnabled(false);
    if (!m_recovery.hasAdapter())
        return;
    logNote(m_context.textOrEmpty(TextId::LogLineLost)
                .arg(QStringLiteral("Com%1").arg(m_port.portNumber()), m_port.path()));
    m_status.setState(LinkStatus::State::Waiting);
    m_recovery.startWaiting();
}

void FrmConf_KORVA::onReconnected()
{
    m_context.PortReady = true;
    setDeviceMenusEnabled(true);
    const PcSerialChoice &settings = m_recovery.choice();
    logNote(m_context.textOrEmpty(TextId::LogReconnected)
                .arg(QStringLiteral("Com%1").arg(m_port.portNumber()), m_port.path(), settings.lineSettings()));
    m_status.setPort(settings, m_port.path());
    m_status.setState(LinkStatus::State::Reconnected);
}

void FrmConf_KORVA::logNote(const QString &text)
{
    TrafficEntry note;
    note.direction = TrafficEntry::Direction::Note;
    note.data = text + QStringLiteral("\r\n");
    note.time = trafficTime();
    m_log->appendEntry(note);
}

void FrmConf_KORVA::askForVersions()
{
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    m_status.setState(LinkStatus::State::Asking);
    m_exchange.ask(QStringLiteral("v"));
}

void FrmConf_KORVA::onMnuAiuto()
{
    if (menusInert())
        return;
    if (!m_documentOpener)
        m_documentOpener = makeSystemDocumentOpener();
    const QString document =
        findHelpDocument(helpDocumentName(m_context.LanguageOffset()), helpDocumentFolders(m_context.AppFolder));
    OpenHelpFile(m_context, *m_documentOpener, document, QStringLiteral("open"), winId());
}

void FrmConf_KORVA::setDocumentOpener(std::unique_ptr<DocumentOpener> opener)
{
    m_documentOpener = std::move(opener);
}

void FrmConf_KORVA::closeEvent(QCloseEvent *event)
{
    if (m_exchange.sequenceRunning()) {
        // Carried out as soon as the running sequence has ended.
        m_closePending = true;
        event->ignore();
        return;
    }
    // A close that waited for a window's sequence (the session ending, say) takes that window along.
    const QList<QDialog *> windows = findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
    for (QDialog *window : windows) {
        if (window->isVisible())
            window->reject();
    }
    m_recovery.stopWaiting();
    if (m_context.PortReady)
        m_port.close();
    event->accept();
}
