#pragma once

#include "link/gui/DeviceDialog.h"

#include <memory>

namespace Ui {
class FrmRtc_KORVA;
}

// Reads the device's real-time clock ("t"), sets it from the two boxes ("T date time") and fills the
// boxes from the PC's clock. The boxes hold plain texts: what the device sends is shown as received and
// what the user typed is sent unchanged.
class FrmRtc_KORVA : public DeviceDialog
{
    Q_OBJECT

public:
    FrmRtc_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent = nullptr);
    ~FrmRtc_KORVA() override;

private:
    void onCmdBtnGetVEMRtc();
    void onCmdBtnGetPCRtc();
    void onCmdBtnSetVEMRtc();

    std::unique_ptr<Ui::FrmRtc_KORVA> m_ui;
};
