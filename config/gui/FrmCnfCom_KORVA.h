#pragma once

#include "config/gui/ConfigWindow.h"

#include <memory>

namespace Ui {
class FrmCnfCom_KORVA;
}

// The device's communication parameters: line type, baud rate, parity, stop bits, flow control,
// I2C slave address and time-out, read from the device, written to it, and kept in the
// communication section of a configuration file.
class FrmCnfCom_KORVA : public ConfigWindow
{
    Q_OBJECT

public:
    FrmCnfCom_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent = nullptr);
    ~FrmCnfCom_KORVA() override;

    Ui::FrmCnfCom_KORVA &ui() { return *m_ui; }

private:
    std::unique_ptr<Ui::FrmCnfCom_KORVA> m_ui;
};
