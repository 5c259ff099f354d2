#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class FrmInfo_KORVA;
}
class KorvaContext;
class SysInfoLocator;

// The about window: what the program is for, its version, who made it, and a button that starts the
// system's information program. It never talks to the device and changes no setting.
class FrmInfo_KORVA : public QDialog
{
    Q_OBJECT

public:
    FrmInfo_KORVA(KorvaContext &context, QWidget *parent = nullptr);
    ~FrmInfo_KORVA() override;

    Ui::FrmInfo_KORVA &ui() { return *m_ui; }

    // Puts another way of finding and starting the system information program in place of the platform's.
    void setSysInfoLocator(std::unique_ptr<SysInfoLocator> locator);

    void StartSysInfo();

private:
    std::unique_ptr<Ui::FrmInfo_KORVA> m_ui;
    KorvaContext &m_context;
    std::unique_ptr<SysInfoLocator> m_sysInfo;
};
