#include "device/gui/FrmVer_KORVA.h"

#include "core/KorvaContext.h"
#include "core/gui/TranslateForm.h"
#include "device/DeviceCommands.h"
#include "link/exchange/SequenceGuard.h"
#include "ui_FrmVer_KORVA.h"

FrmVer_KORVA::FrmVer_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent)
    : DeviceDialog(context, exchange, parent), m_ui(std::make_unique<Ui::FrmVer_KORVA>())
{
    m_ui->setupUi(this);
    // The row labels keep the names the device windows have always had: LblVerFw carries the hardware
    // caption and LabVerHw the firmware one.
    TranslateForm(this, m_context);
    connect(m_ui->CmdBtnEsci, &QPushButton::clicked, this, &DeviceDialog::reject);
    readVersions();
}

FrmVer_KORVA::~FrmVer_KORVA() = default;

void FrmVer_KORVA::readVersions()
{
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    if (const auto versions = DeviceCommands::readVersions(m_exchange)) {
        m_ui->TxtBoxVerHw->setText(versions->hardware);
        m_ui->TxtBoxVerFw->setText(versions->firmware);
    }
}
