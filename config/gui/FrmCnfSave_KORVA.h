#pragma once

#include "config/gui/ConfigWindow.h"

#include <memory>

namespace Ui {
class FrmCnfSave_KORVA;
}

// The parameters with which the device saves its data: file path and name, file duration, action
// when a memory card is inserted, group time, file label, group prefix and suffix, read from the
// device, written to it, and kept in the saving section of a configuration file. The window also
// shows the escape sequences that the device expands inside these texts.
class FrmCnfSave_KORVA : public ConfigWindow
{
    Q_OBJECT

public:
    FrmCnfSave_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent = nullptr);
    ~FrmCnfSave_KORVA() override;

    Ui::FrmCnfSave_KORVA &ui() { return *m_ui; }

private:
    std::unique_ptr<Ui::FrmCnfSave_KORVA> m_ui;
};
