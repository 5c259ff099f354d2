#pragma once

#include "link/gui/DeviceDialog.h"

#include <memory>

namespace Ui {
class FrmVer_KORVA;
}

// Shows the device's hardware and firmware versions, read with "v" while the window loads, before it
// is shown. Whatever the outcome, the window is then shown; reopening it reads the versions again.
class FrmVer_KORVA : public DeviceDialog
{
    Q_OBJECT

public:
    FrmVer_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent = nullptr);
    ~FrmVer_KORVA() override;

private:
    void readVersions();

    std::unique_ptr<Ui::FrmVer_KORVA> m_ui;
};
