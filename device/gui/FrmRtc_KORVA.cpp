/*
 * Connects the clock window's buttons to the device and to the PC clock, with the two text boxes
 * as the only store between them. Reading from either source fills the boxes, and setting sends
 * what they hold at that moment. Slots that talk to the device take a SequenceGuard first and give
 * up silently if they do not get it.
 */
#include "device/gui/FrmRtc_KORVA.h"

#include "core/KorvaContext.h"
#include "core/LineValue.h"
#include "core/TextIds.h"
#include "core/gui/TranslateForm.h"
#include "device/ClockTexts.h"
#include "device/DeviceCommands.h"
#include "link/exchange/CommandExchange.h"
#include "link/exchange/SequenceGuard.h"
#include "ui_FrmRtc_KORVA.h"

FrmRtc_KORVA::FrmRtc_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent)
    : DeviceDialog(context, exchange, parent), m_ui(std::make_unique<Ui::FrmRtc_KORVA>())
{
    m_ui->setupUi(this);
    // Needs the controls that setupUi has just created.
    TranslateForm(this, m_context);
    connect(m_ui->CmdBtnGetVEMRtc, &QPushButton::clicked, this, &FrmRtc_KORVA::onCmdBtnGetVEMRtc);
    connect(m_ui->CmdBtnGetPCRtc, &QPushButton::clicked, this, &FrmRtc_KORVA::onCmdBtnGetPCRtc);
    connect(m_ui->CmdBtnSetVEMRtc, &QPushButton::clicked, this, &FrmRtc_KORVA::onCmdBtnSetVEMRtc);
    connect(m_ui->CmdBtnEsci, &QPushButton::clicked, this, &DeviceDialog::reject);
}

FrmRtc_KORVA::~FrmRtc_KORVA() = default;

void FrmRtc_KORVA::onCmdBtnGetVEMRtc()
{
    // Held until the slot returns, so it covers the whole exchange.
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    // Without an accepted reply both boxes keep what they showed.
    if (const auto clock = DeviceCommands::readClock(m_exchange)) {
        m_ui->TxtBoxDate->setText(clock->date);
        m_ui->TxtBoxTime->setText(clock->time);
    }
}

// Needs no guard because it does not touch the exchange, so it works while a sequence runs.
void FrmRtc_KORVA::onCmdBtnGetPCRtc()
{
    const ClockTexts clock = ClockTexts::fromPcClockNow();
    m_ui->TxtBoxDate->setText(clock.date);
    m_ui->TxtBoxTime->setText(clock.time);
}

void FrmRtc_KORVA::onCmdBtnSetVEMRtc()
{
    // Not even the boxes are checked while a sequence runs; Busy is set only once the command can go.
    if (m_exchange.sequenceRunning())
        return;
    // One copy serves the checks and the command, so what is sent is exactly what was checked.
    const ClockTexts clock{m_ui->TxtBoxDate->text(), m_ui->TxtBoxTime->text()};
    if (!clock.isComplete()) {
        m_context.showText(TextId::ClockValuesMissing, MessageIcon::Error);
        return;
    }
    // A CR in a box would end the command there and send the rest as a second one. The exchange
    // refuses a command that is too long as a whole.
    const std::pair<const QString &, int> fields[] = {{clock.date, TextId::ClockDate}, {clock.time, TextId::ClockTime}};
    // Date first, then time; the first problem found is shown and ends the attempt, so the user
    // sees one message at a time and nothing is sent.
    for (const auto &[text, labelTextId] : fields) {
        if (const auto problem = LineValue::checkText(text, CommandExchange::MaxCommandLength)) {
            m_context.showMessage(LineValue::describe(*problem,
                                                      LineValue::fieldName(m_context.textOrEmpty(labelTextId)),
                                                      m_context.LanguageOffset())
                                      + QLatin1Char(' ') + m_context.textOrEmpty(TextId::ClockNotSet),
                                  MessageIcon::Error);
            return;
        }
    }
    // Taken only after the checks, so that no message box is open while the sequence is held. The
    // earlier test reserved nothing, hence the second check here.
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    // The boxes stay as they are whether or not the device accepts the command.
    DeviceCommands::setClock(m_exchange, clock);
}
