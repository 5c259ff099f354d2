#include "link/gui/FrmPCSerial_KORVA.h"

#include "core/KorvaContext.h"
#include "core/ProgramTexts.h"
#include "core/TextIds.h"
#include "core/gui/TranslateForm.h"
#include "link/gui/FrmDeviceChoice_KORVA.h"
#include "link/line/PortLine.h"
#include "link/ports/AdapterIdentity.h"
#include "link/ports/DeviceFinder.h"
#include "link/ports/PcSerialChoice.h"
#include "link/ports/PortNames.h"
#include "link/ports/PortProblems.h"
#include "link/ports/PortWatcher.h"
#include "ui_FrmPCSerial_KORVA.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>

FrmPCSerial_KORVA::FrmPCSerial_KORVA(KorvaContext &context, PortLine &port, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmPCSerial_KORVA>()), m_context(context), m_port(port)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm(this, m_context);
    fillWordLists();
    // Watching starts before the first listing, so that nothing that changes in between is missed.
    m_watcher = new PortWatcher(this);
    connect(m_watcher, &PortWatcher::portsChanged, this, &FrmPCSerial_KORVA::refreshPortList);
    fillPortList();
    m_explainOnShow = m_ui->CmbBoxPCLine->count() == 0;
    preselect();
    warnAboutPortsFile();
    // Only the user's choice brings settings: a relisting after an adapter came leaves the lists alone.
    connect(m_ui->CmbBoxPCLine, &QComboBox::activated, this, &FrmPCSerial_KORVA::selectPortsFileSettings);
    connect(m_ui->CmdBtnOk, &QPushButton::clicked, this, &FrmPCSerial_KORVA::onConfirm);
    connect(m_ui->CmdBtnKo, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->CmdBtnFind, &QPushButton::clicked, this, &FrmPCSerial_KORVA::onFind);
    connect(m_ui->CmdBtnPin, &QPushButton::clicked, this, &FrmPCSerial_KORVA::onPin);
    // Where Com n is the system's own name of a port there is no ports file to pin it in.
    if (!PortNames::pathsAllowed())
        m_ui->CmdBtnPin->hide();
}

FrmPCSerial_KORVA::~FrmPCSerial_KORVA() = default;

void FrmPCSerial_KORVA::fillWordLists()
{
    m_ui->CmbBoxPCParity->clear();
    for (const int id : {TextId::PcParityNone, TextId::PcParityEven, TextId::PcParityOdd})
        m_ui->CmbBoxPCParity->addItem(m_context.textOrEmpty(id));

    m_ui->CmbBoxPCHnd->clear();
    qint16 handshake = 0;
    for (const int id : {TextId::PcHandshakeNone, TextId::PcHandshakeXonXoff, TextId::PcHandshakeRtsCts})
        m_ui->CmbBoxPCHnd->addItem(m_context.textOrEmpty(id), handshake++);
}

void FrmPCSerial_KORVA::fillPortList()
{
    // Probed afresh at each opening, so that a port plugged in or removed since shows as it is now.
    m_ui->CmbBoxPCLine->clear();
    for (const qint16 number : PcSerialChoice::findPorts(m_port)) {
        m_ui->CmbBoxPCLine->addItem(QStringLiteral("Com%1").arg(number), number);
        // The adapter as the system knows it: path, maker and product, ids, serial number, by-id name.
        const AdapterIdentity identity = AdapterIdentity::of(SerialPort::portNameFor(number));
        QString where = identity.describe();
        if (const QString description = SerialPort::descriptionFor(number);
            identity.description.isEmpty() && !description.isEmpty())
            where += QStringLiteral(" (%1)").arg(description);
        m_ui->CmbBoxPCLine->setItemData(m_ui->CmbBoxPCLine->count() - 1, where, Qt::ToolTipRole);
    }
    showUnusablePorts();
}

void FrmPCSerial_KORVA::refreshPortList()
{
    if (m_searching) {
        m_changedWhileSearching = true;
        return;
    }
    QComboBox *list = m_ui->CmbBoxPCLine;
    const QVariant chosen = list->currentIndex() >= 0 ? list->currentData() : QVariant();
    fillPortList();
    // A chosen port that went away leaves nothing chosen: Conferma then asks for a choice rather than
    // opening another port.
    list->setCurrentIndex(chosen.isValid() ? list->findData(chosen) : -1);
}

void FrmPCSerial_KORVA::showUnusablePorts()
{
    // The ports in the list open (the program's own among them); the others present are named with
    // what keeps them from opening: another program holding them, or the group to join.
    QStringList lines;
    const QList<PortProblem> problems =
        PortProblem::diagnoseExisting(PcSerialChoice::FirstPort, PcSerialChoice::LastPort);
    for (const PortProblem &problem : problems) {
        if (m_ui->CmbBoxPCLine->findData(problem.number) < 0)
            lines << problem.describe(m_context);
    }
    if (!lines.isEmpty())
        lines.prepend(m_context.textOrEmpty(TextId::PortsPresentNotUsable));
    m_ui->LblPCLineState->setText(lines.join(QLatin1Char('\n')));
    m_ui->LblPCLineState->setVisible(!lines.isEmpty());
}

void FrmPCSerial_KORVA::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_explainOnShow)
        return;
    m_explainOnShow = false;
    // Once the window stands, so that the message comes over it.
    QTimer::singleShot(0, this, &FrmPCSerial_KORVA::explainEmptyList);
}

void FrmPCSerial_KORVA::explainEmptyList()
{
    const QList<PortProblem> problems =
        PortProblem::diagnoseExisting(PcSerialChoice::FirstPort, PcSerialChoice::LastPort);
    m_context.showMessage(PortProblem::explainEmptyList(m_context, problems), MessageIcon::Error);
}

void FrmPCSerial_KORVA::warnAboutPortsFile()
{
    // The file is read afresh at each opening, so a line the technician mistyped is named every time
    // until it is mended; the lines that are right are in use all the same.
    const QStringList warning = PortNames::portsFileWarning(m_context);
    if (!warning.isEmpty())
        m_context.showMessage(warning.join(QLatin1Char('\n')), MessageIcon::Warning);
}

void FrmPCSerial_KORVA::preselect()
{
    // A stored value that matches no entry leaves its list with nothing selected.
    const AppSettings &settings = m_context.Settings;
    m_ui->CmbBoxPCLine->setCurrentIndex(m_ui->CmbBoxPCLine->findData(settings.PcPort));
    m_ui->CmbBoxPCBaud->setCurrentIndex(m_ui->CmbBoxPCBaud->findText(settings.PcBaud));
    const QString parityText = PcSerialChoice::parityText(m_context, settings.PcParity);
    m_ui->CmbBoxPCParity->setCurrentIndex(parityText.isEmpty() ? -1 : m_ui->CmbBoxPCParity->findText(parityText));
    m_ui->CmbBoxPCStop->setCurrentIndex(m_ui->CmbBoxPCStop->findText(settings.PcStopBits));
    m_ui->CmbBoxPCHnd->setCurrentIndex(m_ui->CmbBoxPCHnd->findData(settings.PcHandshake));
    selectPortsFileSettings();
}

void FrmPCSerial_KORVA::selectPortsFileSettings()
{
    // The device on a Com number that the ports file gives settings speaks those: they are chosen with it,
    // and stay the user's to change before Conferma.
    if (m_ui->CmbBoxPCLine->currentIndex() < 0)
        return;
    const std::optional<LineSettings> settings = PortNames::lineSettingsFor(m_ui->CmbBoxPCLine->currentData().toInt());
    if (!settings)
        return;
    m_ui->CmbBoxPCBaud->setCurrentIndex(m_ui->CmbBoxPCBaud->findText(QString::number(settings->baud)));
    m_ui->CmbBoxPCParity->setCurrentIndex(
        m_ui->CmbBoxPCParity->findText(PcSerialChoice::parityText(m_context, settings->parityLetter())));
    m_ui->CmbBoxPCStop->setCurrentIndex(m_ui->CmbBoxPCStop->findText(QString::number(settings->stopBits)));
    m_ui->CmbBoxPCHnd->setCurrentIndex(m_ui->CmbBoxPCHnd->findData(qint16(settings->flow)));
}

std::optional<PcSerialChoice> FrmPCSerial_KORVA::readChoice(bool portNeeded)
{
    // Without an entry in every list there is nothing to open: the port and the settings are left
    // exactly as they are, so PortReady keeps describing the port really open.
    const std::pair<QComboBox *, QLabel *> lists[] = {
        {m_ui->CmbBoxPCLine, m_ui->LblPCLine},     {m_ui->CmbBoxPCBaud, m_ui->LblPCBaud},
        {m_ui->CmbBoxPCParity, m_ui->LblPCParity}, {m_ui->CmbBoxPCStop, m_ui->LblPCStop},
        {m_ui->CmbBoxPCHnd, m_ui->LblPCHnd},
    };
    if (m_ui->CmbBoxPCLine->count() == 0) {
        // Nothing could be chosen: say why each port present cannot be opened.
        explainEmptyList();
        return std::nullopt;
    }
    for (const auto &[list, label] : lists) {
        if (list->currentIndex() < 0 && (portNeeded || list != m_ui->CmbBoxPCLine)) {
            m_context.showMessage(ProgramTexts::nothingChosen(m_context, label->text()), MessageIcon::Error);
            list->setFocus();
            return std::nullopt;
        }
    }
    PcSerialChoice choice;
    choice.port = qint16(m_ui->CmbBoxPCLine->currentData().toInt());
    choice.baud = m_ui->CmbBoxPCBaud->currentText();
    choice.parity = PcSerialChoice::parityLetter(m_context, m_ui->CmbBoxPCParity->currentText());
    choice.stopBits = m_ui->CmbBoxPCStop->currentText();
    choice.handshake = qint16(m_ui->CmbBoxPCHnd->currentData().toInt());
    return choice;
}

void FrmPCSerial_KORVA::onConfirm()
{
    const std::optional<PcSerialChoice> choice = readChoice();
    if (!choice)
        return;
    emit portChosen(*choice);
    // A failed opening keeps the window open with the user's choice, to correct it or give up.
    if (choice->apply(m_context, m_port))
        accept();
}

void FrmPCSerial_KORVA::onFind()
{
    const std::optional<PcSerialChoice> choice = readChoice(false);
    if (!choice)
        return;
    // Every listed port gets a byte: whatever is connected there must be expected to take it.
    if (m_context.showText(TextId::FindDeviceQuestion, MessageIcon::Question, MessageButtons::OkCancel) != MsgResultOk)
        return;
    QList<qint16> ports;
    for (int i = 0; i < m_ui->CmbBoxPCLine->count(); ++i)
        ports.append(qint16(m_ui->CmbBoxPCLine->itemData(i).toInt()));
    QStringList baudRates;
    for (int i = 0; i < m_ui->CmbBoxPCBaud->count(); ++i)
        baudRates.append(m_ui->CmbBoxPCBaud->itemText(i));
    setEnabled(false);
    // A silent port is tried at every rate, a second each: the search shows how far it is and can be
    // stopped. The dialog is a window of its own, so it stays usable while this one is disabled; it is
    // not modal, so that moving its bar never runs events in the middle of the search's own.
    DeviceFinder finder;
    QProgressDialog progress(
        m_context.textOrEmpty(TextId::FindProgress).arg(0).arg(ports.size()).arg(choice->lineSettings()),
        m_context.textOrEmpty(TextId::FindStop), 0, int(ports.size()), this);
    progress.setObjectName(QStringLiteral("FindProgress"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::NonModal);
    progress.setEnabled(true);
    progress.show();
    connect(&progress, &QProgressDialog::canceled, &finder, &DeviceFinder::cancel);
    finder.setProgressHandler([&](int done, int total, const QString &settings) {
        progress.setLabelText(m_context.textOrEmpty(TextId::FindProgress).arg(done).arg(total).arg(settings));
        progress.setValue(done);
    });
    m_searching = true;
    const QList<ProbeResult> results = choice->findDevices(m_context, m_port, ports, baudRates, finder);
    m_searching = false;
    progress.reset();
    setEnabled(true);
    // The results name the entries as they stood for the search; a change meanwhile is listed after.
    if (m_changedWhileSearching) {
        m_changedWhileSearching = false;
        QTimer::singleShot(0, this, &FrmPCSerial_KORVA::refreshPortList);
    }

    // A search stopped by the user says nothing more: what it had not finished is not known.
    if (finder.wasCancelled())
        return;
    // The results stand in the order of the port list.
    QList<int> answered;
    for (int i = 0; i < results.size(); ++i) {
        if (results[i].outcome == ProbeResult::Outcome::Answered)
            answered.append(i);
    }
    if (answered.isEmpty()) {
        m_context.showMessage(m_context.textOrEmpty(TextId::NoDeviceFoundAtAnyRate).arg(choice->lineSettings()),
                              MessageIcon::Warning);
        return;
    }
    if (answered.size() == 1) {
        const ProbeResult &found = results[answered.first()];
        selectFound(answered.first(), found);
        const QString port = m_ui->CmbBoxPCLine->itemText(answered.first());
        m_context.showMessage(found.lineSettings == choice->lineSettings()
                                  ? m_context.textOrEmpty(TextId::DeviceFound).arg(port, found.hardware, found.firmware)
                                  : m_context.textOrEmpty(TextId::DeviceFoundAtRate)
                                        .arg(port, found.lineSettings, found.hardware, found.firmware),
                              MessageIcon::Information);
        return;
    }
    // Several units answered: which one is meant is the user's to say.
    QStringList lines;
    for (const int i : answered) {
        lines.append(m_context.textOrEmpty(TextId::DeviceChoiceEntry)
                         .arg(m_ui->CmbBoxPCLine->itemText(i), results[i].lineSettings, results[i].hardware,
                              results[i].firmware));
    }
    FrmDeviceChoice_KORVA choiceWindow(m_context, lines, this);
    choiceWindow.exec();
    if (const int row = choiceWindow.chosenRow(); row >= 0)
        selectFound(answered[row], results[answered[row]]);
}

void FrmPCSerial_KORVA::selectFound(int portIndex, const ProbeResult &found)
{
    // The device's port and the rate it answered at; parity, stop bits and flow control were the search's.
    m_ui->CmbBoxPCLine->setCurrentIndex(portIndex);
    m_ui->CmbBoxPCBaud->setCurrentIndex(
        m_ui->CmbBoxPCBaud->findText(found.lineSettings.section(QLatin1Char(','), 0, 0)));
}

void FrmPCSerial_KORVA::onPin()
{
    QComboBox *list = m_ui->CmbBoxPCLine;
    if (list->currentIndex() < 0) {
        m_context.showMessage(ProgramTexts::nothingChosen(m_context, m_ui->LblPCLine->text()), MessageIcon::Error);
        list->setFocus();
        return;
    }
    const qint16 number = qint16(list->currentData().toInt());
    // The by-id name follows a USB adapter from socket to socket; a port without one keeps its path.
    const AdapterIdentity identity = AdapterIdentity::of(SerialPort::portNameFor(number));
    const QString path = identity.stableName.isEmpty() ? identity.path : identity.stableName;
    const QString file = PortNames::portsFilePath();
    const QString shownFile = QDir::toNativeSeparators(file);
    const QString question =
        m_context.textOrEmpty(TextId::PinAdapterQuestion).arg(QString::number(number), path, shownFile);
    if (m_context.showMessage(question, MessageIcon::Question, MessageButtons::OkCancel) != MsgResultOk)
        return;

    if (const std::optional<PortNames::PinFailure> failure = PortNames::pinPort(file, number, path)) {
        const QString why = failure->kind == PortNames::PinFailure::WriteFailed ? failure->systemText
                                                                                : m_context.textOrEmpty(failure->kind);
        m_context.showMessage(m_context.textOrEmpty(TextId::PinWriteFailed).arg(shownFile, why), MessageIcon::Error);
        return;
    }
    QString done = m_context.textOrEmpty(TextId::PinAdapterDone).arg(QString::number(number), path, shownFile);
    if (!qEnvironmentVariableIsEmpty(qPrintable(QStringLiteral("KORVA_COM%1").arg(number))))
        done += QLatin1Char('\n') + m_context.textOrEmpty(TextId::PinEnvironmentWins).arg(number);
    m_context.showMessage(done, MessageIcon::Information);
}
